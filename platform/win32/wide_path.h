// Paths between the program and the wide API of Windows. The program keeps
// its paths as code page 932 bytes, as the window, the settings and the
// batch's 259-byte rules have always had them. A name Windows holds with a
// character that code page 932 lacks ("Café ♫.mid") gets, for that
// character, one of the code page's user-defined characters (F040..F9FC,
// U+E000..U+E757 in Unicode), remembered for the run (a user-defined
// character of the name itself gets one too); the wide API is then given the
// real character back. A name of code page 932 characters alone
// has the very bytes the ANSI API would have given.
#pragma once

#include <string>

namespace quilmo {

// A wide path (from a drop, a picker, the command line) as the program's
// bytes.
std::string ProgramPath(const wchar_t* wide);

// A program path as the wide API takes it.
std::wstring WidePath(const char* path);
inline std::wstring WidePath(const std::string& path) { return WidePath(path.c_str()); }

// The character a user-defined character stands in for (one or two UTF-16
// units), or the character itself.
std::wstring RealCharacter(wchar_t c);

}  // namespace quilmo
