#include "platform/win32/run_dialog.h"

namespace quilmo {

void RunDialog(int resource, DLGPROC procedure, HWND owner, LPARAM initial) {
  // The owner's module holds the dialog templates.
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE));
  INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(resource), owner, procedure, initial);
  if (result == IDOK) {
    InvalidateRect(owner, nullptr, TRUE);
    UpdateWindow(owner);
  }
}

}  // namespace quilmo
