// One table of paths and the four parts each must split into, checked the
// same way under either platform's rules.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "batch/batch.h"

namespace quilmo::test {

struct SplitCase {
  const char* path;
  const char* drive;
  const char* directory;
  const char* base;
  const char* extension;
};

inline void ExpectSplits(std::initializer_list<SplitCase> cases) {
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.path);
    PathParts p = SplitPath(c.path);
    EXPECT_EQ(p.drive, c.drive);
    EXPECT_EQ(p.directory, c.directory);
    EXPECT_EQ(p.base, c.base);
    EXPECT_EQ(p.extension, c.extension);
  }
}

}  // namespace quilmo::test
