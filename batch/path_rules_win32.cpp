#include "batch/path_rules.h"

namespace quilmo {

// The lead bytes of code page 932 (Shift_JIS): its trail bytes include
// 0x5C, the backslash, so a path is read character by character.
bool IsPathLeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

bool PathsHaveDrives() { return true; }

}  // namespace quilmo
