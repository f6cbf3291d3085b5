// Letter case of ASCII letters only, as the settings file and the sorted
// batch compare names: "A" to "Z" fold onto "a" to "z", every other byte
// (code page 932 and UTF-8 included) stands as it is.
#pragma once

#include <string_view>

namespace quilmo {

constexpr char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace quilmo
