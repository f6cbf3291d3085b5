// The path split with the rules of POSIX: "/" alone separates, there are no
// drives, and UTF-8 characters need no care.
#include <gtest/gtest.h>

#include "tests/batch/split_cases.h"

namespace quilmo::test {
namespace {

TEST(SplitPathPosix, FourPartsThatJoinBackToThePath) {
  ExpectSplits({
      {"/m/song.mid", "", "/m/", "song", ".mid"},
      {"song.mid", "", "", "song", ".mid"},
      {"/m/song", "", "/m/", "song", ""},
      {"/m/a.b.mid", "", "/m/", "a.b", ".mid"},
      {"/m.d/song", "", "/m.d/", "song", ""},  // a dot in the directory is no extension
      {"/m/.mid", "", "/m/", "", ".mid"},
      {"/m/", "", "/m/", "", ""},
      {"a:b.mid", "", "", "a:b", ".mid"},          // no drives here
      {"/m/a\\b.mid", "", "/m/", "a\\b", ".mid"},  // nor backslashes
      {"/\xE6\x9B\xB2\xE9\x9B\x86/\xE6\x9B\xB2.mid", "", "/\xE6\x9B\xB2\xE9\x9B\x86/",
       "\xE6\x9B\xB2", ".mid"},
  });
}

}  // namespace
}  // namespace quilmo::test
