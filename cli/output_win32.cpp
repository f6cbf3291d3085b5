#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "cli/output.h"
#include "platform/win32/wide_path.h"

namespace quilmo {
namespace {

// A console shows UTF-16 whatever its code page: the code page 932 bytes
// are turned into it, a name's stand-ins for characters outside the code
// page back into those (platform/win32/wide_path.h). Anything else (a file,
// a pipe) takes the bytes.
void Print(FILE* stream, DWORD which, const std::string& text) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode)) {
    std::fflush(stream);
    std::wstring wide = WidePath(text);
    DWORD written = 0;
    if (!wide.empty() &&
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) {
      return;
    }
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  if (stream == stdout) NoteStandardOutput(ok);
}

}  // namespace

void PrintOut(const std::string& text) { Print(stdout, STD_OUTPUT_HANDLE, text); }

void PrintErr(const std::string& text) {
  FlushOut();
  Print(stderr, STD_ERROR_HANDLE, text);
  std::fflush(stderr);
}

void FlushOut() { NoteStandardOutput(std::fflush(stdout) == 0); }

}  // namespace quilmo

#include <fcntl.h>
#include <io.h>

namespace quilmo {

// A song is bytes: no CR may be put before an LF on the way.
void BinaryStandardInput() { _setmode(_fileno(stdin), _O_BINARY); }

bool WriteStandardOutput(const uint8_t* data, size_t size) {
  FlushOut();
  _setmode(_fileno(stdout), _O_BINARY);
  bool ok = std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
  NoteStandardOutput(ok);
  _setmode(_fileno(stdout), _O_TEXT);
  return ok;
}

bool WriteStream(int fd, const uint8_t* data, size_t size, int& error) {
  error = 0;
  if (fd == 1 && WriteStandardOutput(data, size)) return true;
  error = fd == 1 ? StandardOutputError() : ERROR_INVALID_HANDLE;
  ForgetStandardOutputError();
  return false;
}

}  // namespace quilmo
