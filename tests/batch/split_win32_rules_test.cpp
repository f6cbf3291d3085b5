// The path split with the rules of Windows: drives, "\\" and "/", and code
// page 932, whose trail bytes include "\\" (0x5C) and other ASCII values.
#include <gtest/gtest.h>

#include "tests/batch/split_cases.h"

namespace quilmo::test {
namespace {

TEST(SplitPathWin32, FourPartsThatJoinBackToThePath) {
  ExpectSplits({
      {"C:\\m\\song.mid", "C:", "\\m\\", "song", ".mid"},
      {"C:song.mid", "C:", "", "song", ".mid"},
      {"\\\\host\\share\\song.mid", "", "\\\\host\\share\\", "song", ".mid"},
      {"C:\\m/x\\a.b.mid", "C:", "\\m/x\\", "a.b", ".mid"},
      {"C:\\m.d\\song", "C:", "\\m.d\\", "song", ""},
      // 0x95 0x5C is one character whose second byte is a backslash.
      {"C:\\m\\\x95\x5C.mid", "C:", "\\m\\", "\x95\x5C", ".mid"},
      {"C:\\\x95\x5C\\song.mid", "C:", "\\\x95\x5C\\", "song", ".mid"},
      {"C:\\m\\\x83\x5C", "C:", "\\m\\", "\x83\x5C", ""},
      // A lead byte at the very end stands alone.
      {"C:\\m\\a\x95", "C:", "\\m\\", "a\x95", ""},
  });
}

}  // namespace
}  // namespace quilmo::test
