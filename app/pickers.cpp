// The input and output file pickers: the common file dialogs over the main
// window, starting in the current directory. The requests are the program's
// own (code page 932); the dialog runs wide, so that a file whose name lies
// outside the code page can be picked too (platform/win32/wide_path.h).
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "platform/win32/wide_path.h"

namespace quilmo {
namespace {

// A code page 932 text, n bytes (its NULs included), as UTF-16.
std::wstring Widen(const char* text, int n) {
  if (text == nullptr) return std::wstring();
  int units = MultiByteToWideChar(932, 0, text, n, nullptr, 0);
  std::wstring wide(static_cast<size_t>(units > 0 ? units : 0), L'\0');
  if (units > 0) MultiByteToWideChar(932, 0, text, n, &wide[0], units);
  return wide;
}

// The length of a filter list with its closing pair of NULs.
int FilterLength(const char* filter) {
  const char* p = filter;
  while (p[0] != '\0' || p[1] != '\0') ++p;
  return static_cast<int>(p - filter) + 2;
}

}  // namespace

OPENFILENAMEA InputFileRequest(HWND owner, char* path) {
  OPENFILENAMEA request = {};
  request.hwndOwner = owner;
  request.lpstrFilter = "*.mid\0*.mid\0";
  request.lpstrFile = path;
  request.lpstrTitle = "入力ファイル";
  request.Flags = OFN_PATHMUSTEXIST;
  request.lpstrDefExt = "mid";
  return request;
}

OPENFILENAMEA OutputFileRequest(HWND owner, char* path) {
  OPENFILENAMEA request = {};
  request.hwndOwner = owner;
  request.lpstrFilter = "*.fem\0*.fem\0*.mid\0*.mid\0";
  request.lpstrFile = path;
  request.lpstrTitle = "出力ファイル";
  request.Flags = OFN_OVERWRITEPROMPT;
  request.lpstrDefExt = "fem";
  return request;
}

// The 76-byte record of the first common dialogs, without the fields that
// later versions added.
void CompleteFileRequest(OPENFILENAMEA& request) {
  request.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  request.hInstance = nullptr;
  request.lpstrCustomFilter = nullptr;
  request.nMaxCustFilter = 0;
  request.nFilterIndex = 0;
  request.nMaxFile = kPathSize;
  request.lpstrFileTitle = nullptr;
  request.nMaxFileTitle = 0;
  request.lpstrInitialDir = ".\\";
  request.nFileOffset = 0;
  request.nFileExtension = 0;
}

BOOL PickFile(OPENFILENAMEA& request) {
  CompleteFileRequest(request);
  std::wstring filter = Widen(request.lpstrFilter, FilterLength(request.lpstrFilter));
  std::wstring title = Widen(request.lpstrTitle, -1);
  std::wstring extension = Widen(request.lpstrDefExt, -1);
  std::wstring folder = Widen(request.lpstrInitialDir, -1);
  std::vector<wchar_t> file(request.nMaxFile, L'\0');
  std::wstring start = WidePath(request.lpstrFile);
  if (start.size() < file.size()) std::memcpy(file.data(), start.c_str(), start.size() * 2);
  OPENFILENAMEW wide = {};
  wide.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  wide.hwndOwner = request.hwndOwner;
  wide.lpstrFilter = filter.c_str();
  wide.lpstrFile = file.data();
  wide.nMaxFile = request.nMaxFile;
  wide.lpstrInitialDir = folder.c_str();
  wide.lpstrTitle = title.c_str();
  wide.Flags = request.Flags;
  wide.lpstrDefExt = extension.c_str();
  BOOL picked =
      request.Flags == OFN_PATHMUSTEXIST ? GetOpenFileNameW(&wide) : GetSaveFileNameW(&wide);
  if (!picked) return FALSE;
  // The choice as the program's bytes, never cut to fit.
  std::string path = ProgramPath(file.data());
  if (path.size() >= request.nMaxFile) return FALSE;
  std::memcpy(request.lpstrFile, path.c_str(), path.size() + 1);
  return TRUE;
}

BOOL PickInputFile(HWND owner, char* path) {
  OPENFILENAMEA request = InputFileRequest(owner, path);
  return PickFile(request);
}

BOOL PickOutputFile(HWND owner, char* path) {
  OPENFILENAMEA request = OutputFileRequest(owner, path);
  return PickFile(request);
}

}  // namespace quilmo
