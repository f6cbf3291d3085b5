#include "platform/console.h"

#include <io.h>

#include <cstdio>

namespace quilmo {

// The texts are code page 932 bytes here, as a Japanese console shows them.
void WriteConsoleLine(const char* text) {
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void WriteConsoleText(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

bool StdinIsTerminal() { return _isatty(0) != 0; }

}  // namespace quilmo
