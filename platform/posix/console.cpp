#include <unistd.h>

#include "platform/console.h"

namespace quilmo {

bool StdinIsTerminal() { return ::isatty(0) == 1; }

}  // namespace quilmo
