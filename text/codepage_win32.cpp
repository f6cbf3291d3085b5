// Code page 932 characters as Unicode, by the system's own table.
#include <windows.h>

#include "text/valid_text.h"

namespace quilmo {

bool Cp932CodePoint(const uint8_t* p, size_t n, char32_t& c) {
  wchar_t wide[2];
  // Exactly one UTF-16 unit must result, so two bytes that are two single-byte characters give 2
  // and are refused.
  if (n == 0 || n > 2 ||
      MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(p),
                          static_cast<int>(n), wide, 2) != 1) {
    return false;
  }
  c = wide[0];
  return true;
}

// The conversion only checks the bytes; what is appended is the bytes themselves, so out stays in
// code page 932.
bool AppendCp932Character(std::string& out, const uint8_t* p, size_t n) {
  wchar_t wide[2];
  if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(p),
                          static_cast<int>(n), wide, 2) <= 0) {
    return false;
  }
  out.append(reinterpret_cast<const char*>(p), n);
  return true;
}

}  // namespace quilmo
