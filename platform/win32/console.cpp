#include <io.h>
#include <cstdint>
#include <windows.h>
#include <shellapi.h>

#include "platform/console.h"
#include "platform/win32/wide_path.h"

namespace quilmo {

bool StdinIsTerminal() { return _isatty(0) != 0; }

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (wide == nullptr || n != argc) {
    if (wide != nullptr) LocalFree(wide);
    return std::vector<std::string>(argv, argv + argc);  // read otherwise: as the runtime read it
  }
  std::vector<std::string> args;
  for (int i = 0; i < n; ++i) args.push_back(ProgramPath(wide[i]));
  // The array and its strings are one block, so this single call frees them all.
  LocalFree(wide);
  return args;
}

size_t OpenFilesLeft() { return SIZE_MAX; }

// No path here names a descriptor of the process's own.
int OwnStream(const std::string&) { return -1; }

bool StreamIsTerminal(int fd) { return _isatty(fd) != 0; }

}  // namespace quilmo
