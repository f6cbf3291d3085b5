// Runs a check in a fresh process (not a fork) whose environment asks for
// Japanese, as a user's shell under ja_JP.UTF-8 would; the test passes when
// the check returns true.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace quilmo::test {

#ifndef _WIN32
template <class Check>
void ExpectTrueInJapaneseRun(Check check) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        ::setenv("LANG", "ja_JP.UTF-8", 1);
        std::exit(check() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace quilmo::test
