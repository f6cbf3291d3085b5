// The nearest-name search: edits counted letter case aside, and the name a
// typo most likely meant, or none when nothing is near.
#include "text/nearest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quilmo {
namespace {

TEST(Nearest, DistanceCountsEditsLetterCaseAside) {
  struct Case {
    const char* a;
    const char* b;
    size_t edits;
  } cases[] = {
      {"", "", 0},          {"", "abc", 3},         {"abc", "", 3},
      {"JOBS", "jobs", 0},  {"jbos", "jobs", 2},    {"conver", "convert", 1},
      {"kitten", "sitting", 3}, {"Dif_t", "Dif_tt", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Distance(c.a, c.b), c.edits) << c.a << " / " << c.b;
    EXPECT_EQ(Distance(c.b, c.a), c.edits) << c.b << " / " << c.a;
  }
}

TEST(Nearest, ATypoOrABeginningFindsItsNameAndFarWordsNone) {
  const std::vector<std::string> names = {"--jobs", "--json", "--report", "--report-json"};
  struct Case {
    const char* written;
    const char* expected;
  } cases[] = {
      {"--jbos", "--jobs"},         // two edits: near enough
      {"--reprot", "--report"},     // the first of the nearest
      {"--report-", "--report-json"},  // begins it, one edit from --report
      {"--rep", "--report"},        // a beginning of three letters or more
      {"--xyzzy", ""},              // nothing near
      {"-j", ""},                   // too short to begin a name, too far to be a typo
  };
  for (const Case& c : cases) EXPECT_EQ(Nearest(c.written, names), c.expected) << c.written;
  EXPECT_EQ(Nearest("anything", {}), "");
}

}  // namespace
}  // namespace quilmo
