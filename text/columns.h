// Text laid out in columns for a terminal of 80: words folded at blanks,
// a left column and its text beside it (the help of the command line). The
// wide characters of Japanese take two columns (DisplayWidth).
#pragma once

#include <cstddef>
#include <string>

namespace quilmo {

// Words folded at blanks before column 80, every line after the first
// indented to column indent (where the first is taken to start); ends with
// a line break.
std::string FoldWords(const std::string& text, size_t indent);

// A row of two columns: "  " and left, then text from column 25 (on the
// next line when left reaches it), folded as FoldWords folds it.
std::string ColumnRow(const std::string& left, const std::string& text);

}  // namespace quilmo
