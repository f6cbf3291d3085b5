/*
 * Tells whether standard input is a terminal and copies argv into strings.
 */
#include <unistd.h>

#include "platform/console.h"

namespace quilmo {

bool StdinIsTerminal() { return ::isatty(0) == 1; }

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace quilmo
