// The path split with the rules of POSIX: "/" alone separates, there are no
// drives, and UTF-8 characters need no care.
#include <gtest/gtest.h>

#include "batch/batch.h"

namespace quilmo::test {
namespace {

TEST(SplitPathPosix, FourPartsThatJoinBackToThePath) {
  struct Case {
    const char* path;
    const char* drive;
    const char* directory;
    const char* base;
    const char* extension;
  };
  const Case cases[] = {
      {"/m/song.mid", "", "/m/", "song", ".mid"},
      {"song.mid", "", "", "song", ".mid"},
      {"/m/song", "", "/m/", "song", ""},
      {"/m/a.b.mid", "", "/m/", "a.b", ".mid"},
      {"/m.d/song", "", "/m.d/", "song", ""},  // a dot in the directory is no extension
      {"/m/.mid", "", "/m/", "", ".mid"},
      {"/m/", "", "/m/", "", ""},
      {"a:b.mid", "", "", "a:b", ".mid"},         // no drives here
      {"/m/a\\b.mid", "", "/m/", "a\\b", ".mid"},  // nor backslashes
      {"/\xE6\x9B\xB2\xE9\x9B\x86/\xE6\x9B\xB2.mid", "", "/\xE6\x9B\xB2\xE9\x9B\x86/",
       "\xE6\x9B\xB2", ".mid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PathParts p = SplitPath(c.path);
    EXPECT_EQ(p.drive, c.drive);
    EXPECT_EQ(p.directory, c.directory);
    EXPECT_EQ(p.base, c.base);
    EXPECT_EQ(p.extension, c.extension);
  }
}

}  // namespace
}  // namespace quilmo::test
