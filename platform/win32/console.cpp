#include <io.h>

#include "platform/console.h"

namespace quilmo {

bool StdinIsTerminal() { return _isatty(0) != 0; }

}  // namespace quilmo
