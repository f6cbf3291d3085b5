// The browser's module decodes no code page 932: every name it meets comes
// from the page, as UTF-8. (So it carries no iconv tables either.)
#include "text/valid_text.h"

namespace quilmo {

bool Cp932CodePoint(const uint8_t*, size_t, char32_t&) { return false; }

bool AppendCp932Character(std::string&, const uint8_t*, size_t) { return false; }

}  // namespace quilmo
