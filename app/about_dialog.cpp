#include "app/main_window.h"

namespace quilmo {

// Every way out (OK, Enter, Escape, the close box) arrives as a command and
// ends the box with IDOK, so the main window is repainted after each.
INT_PTR CALLBACK AboutDialog(HWND dialog, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return 1;  // the dialog manager puts the focus on OK
    case WM_COMMAND:
      EndDialog(dialog, IDOK);
      return 1;
  }
  return 0;
}

}  // namespace quilmo
