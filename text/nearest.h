// The nearest-name search behind "did you mean": how many edits a typo is
// from a name, and the name a word most likely meant.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quilmo {

// Edits (insert, delete, change a letter) from a to b, letter case aside:
// how near a typo is to a name.
size_t Distance(const std::string& a, const std::string& b);

// The name nearest to what was written, when it is near enough to be a
// typo (or what was written, three letters at least, begins it); empty
// otherwise. The first of equally near names wins.
std::string Nearest(const std::string& written, const std::vector<std::string>& names);

}  // namespace quilmo
