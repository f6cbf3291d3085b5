#include <cstdlib>
#include <cstring>

#include "messages/messages.h"

namespace quilmo {

Language RunLanguage() {
  // The first of the three that is set and not empty decides, as it does
  // for the C library's messages.
  static const Language language = [] {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* value = std::getenv(name);
      if (value != nullptr && value[0] != '\0') {
        return std::strncmp(value, "ja", 2) == 0 ? Language::Japanese : Language::English;
      }
    }
    return Language::English;
  }();
  return language;
}

}  // namespace quilmo
