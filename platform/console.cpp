#include "platform/console.h"

#include <cstdio>

namespace quilmo {

// The texts are in the program's own code page: UTF-8 here, code page 932
// in the Windows build, as a terminal of each shows them.
void WriteConsoleLine(const char* text) {
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace quilmo
