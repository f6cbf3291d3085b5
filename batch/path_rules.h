// How this platform spells paths, as far as the batch splits them. One
// implementation per OS (path_rules_posix.cpp, path_rules_win32.cpp), picked
// by CMake.
#pragma once

#include <cstdint>

namespace quilmo {

// A byte that starts a two-byte character, whose second byte must not be
// read as a separator or a dot. Code page 932 on Windows; never on POSIX,
// where no byte of a UTF-8 multibyte character can be "/" or ".".
bool IsPathLeadByte(uint8_t c);

// "\\" and "/" on Windows, "/" alone on POSIX (a backslash is an ordinary
// file name byte there).
bool IsPathSeparator(char c);

// Whether "X:" in front of a path names a drive. Not on POSIX, where
// "a:b.mid" is just a file name.
bool PathsHaveDrives();

}  // namespace quilmo
