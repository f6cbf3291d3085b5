/*
 * Fills lines greedily by display width. ColumnRow pads its left cell to column 25 and passes that
 * column to FoldWords as the indent, so wrapped lines align under the text.
 */
#include "text/columns.h"

#include "text/valid_text.h"

namespace quilmo {

std::string FoldWords(const std::string& text, size_t indent) {
  const size_t kWidth = 79;
  std::string out;
  size_t used = indent;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    const size_t w = DisplayWidth(word);
    // The 1 is the blank: at column 70 a word of 8 still fits. A word too wide for any line goes
    // out whole, without an empty line before it.
    if (used > indent && used + 1 + w > kWidth) {
      out += "\n" + std::string(indent, ' ');
      used = indent;
    } else if (used > indent) {
      out += ' ';
      ++used;
    }
    out += word;
    used += w;
    start = end + 1;
  }
  return out + "\n";
}

std::string ColumnRow(const std::string& left, const std::string& text) {
  const size_t kColumn = 25;
  std::string out = "  " + left;
  size_t at = DisplayWidth(out);
  if (at >= kColumn) {
    out += "\n";
    at = 0;
  }
  return out + std::string(kColumn - at, ' ') + FoldWords(text, kColumn);
}

}  // namespace quilmo
