/*
 * Stateless answers that let SplitPath step byte by byte.
 */
#include "batch/path_rules.h"

namespace quilmo {

bool IsPathLeadByte(uint8_t) { return false; }

bool IsPathSeparator(char c) { return c == '/'; }

// SplitPath's drive part therefore stays empty.
bool PathsHaveDrives() { return false; }

}  // namespace quilmo
