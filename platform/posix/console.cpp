#include "platform/console.h"

#include <unistd.h>

#include <cstdio>

namespace quilmo {

// The texts are UTF-8 here, as a UTF-8 terminal wants them.
void WriteConsoleLine(const char* text) {
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void WriteConsoleText(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

bool StdinIsTerminal() { return ::isatty(0) == 1; }

}  // namespace quilmo
