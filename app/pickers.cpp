// The input and output file pickers: the common file dialogs over the main
// window, starting in the current directory.
#include "app/main_window.h"

namespace quilmo {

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
  if (request.Flags == OFN_PATHMUSTEXIST) return GetOpenFileNameA(&request);
  return GetSaveFileNameA(&request);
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
