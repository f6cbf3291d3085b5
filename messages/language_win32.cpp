#include "messages/messages.h"

namespace quilmo {

// The Windows programs keep their Japanese texts.
Language RunLanguage() { return Language::Japanese; }

}  // namespace quilmo
