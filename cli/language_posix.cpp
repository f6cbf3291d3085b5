#include <cstdlib>
#include <cstring>

#include "cli/language.h"

namespace quilmo {

bool RunInJapanese() {
  // The first of the three that is set and not empty decides, as it does
  // for the C library's messages.
  static const bool japanese = [] {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* value = std::getenv(name);
      if (value != nullptr && value[0] != '\0') return std::strncmp(value, "ja", 2) == 0;
    }
    return false;
  }();
  return japanese;
}

}  // namespace quilmo
