/*
 * Scores every candidate name against the written word, 0 for a name it begins and the edit
 * distance otherwise, and returns the lowest score's name if it is within a limit.
 */
#include "text/nearest.h"

#include <algorithm>
#include <cstdint>

#include "platform/ascii.h"

namespace quilmo {

size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // A single row of the edit table is kept; diagonal saves the cell of the row above before it
    // is overwritten.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (FoldAscii(a[i - 1]) == FoldAscii(b[j - 1]) ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

std::string Nearest(const std::string& written, const std::vector<std::string>& names) {
  std::string best;
  size_t bestDistance = SIZE_MAX;
  for (const std::string& name : names) {
    size_t d = name.compare(0, written.size(), written) == 0 && written.size() >= 3
                   ? 0
                   : Distance(written, name);
    if (d < bestDistance) {
      bestDistance = d;
      best = name;
    }
  }
  // Up to 8 letters allow 2 edits, 9 allow 3. An empty list leaves SIZE_MAX and gives an empty
  // string.
  return bestDistance <= std::max<size_t>(2, written.size() / 3) ? best : std::string();
}

}  // namespace quilmo
