// What an interrupted run does on Windows: the console's Ctrl+C, Ctrl+Break
// or its closing calls a handler on a thread of its own, which removes the
// run's temporary files before the default action ends the process.
#pragma once

#include <windows.h>

namespace quilmo::win32 {

// The handler RemoveTemporariesWhenInterrupted installs: removes every
// temporary file the run has made and not yet renamed or removed, keeps
// their list locked (no new one is made from then on) and returns FALSE,
// so that the next handler, the default one, ends the process.
BOOL WINAPI RemoveTemporariesOnConsoleEnd(DWORD event);

}  // namespace quilmo::win32
