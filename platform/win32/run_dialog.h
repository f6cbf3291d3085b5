// The one way every modal dialog of the program is shown.
#pragma once

#include <windows.h>

namespace quilmo {

// Runs dialog resource `resource` modally over `owner`; after OK the owner
// is repainted at once. The dialog procedure receives `initial` with its
// initialisation message.
void RunDialog(int resource, DLGPROC procedure, HWND owner, LPARAM initial);

}  // namespace quilmo
