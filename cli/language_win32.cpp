#include "cli/language.h"

namespace quilmo {

// The Windows programs keep their Japanese texts.
bool RunInJapanese() { return true; }

}  // namespace quilmo
