// Showing a settings table in a dialog and reading it back: one loop each,
// by the kind of the row.
#include <cstdio>

#include "settings/settings_dialogs_win32.h"

namespace quilmo {

INT_PTR ShowTable(HWND dialog, const Settings& s, SettingsTable table) {
  for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
    HWND control = GetDlgItem(dialog, row->control);
    switch (row->kind) {
      case SettingKind::Integer: {
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(IntegerOf(s, *row)));
        SetWindowTextA(control, text);
        break;
      }
      case SettingKind::Text:
        // For the combo box this is the text of its edit field.
        SetWindowTextA(control, TextOf(s, *row));
        break;
      case SettingKind::Check:
        SendMessageA(control, BM_SETCHECK, IntegerOf(s, *row) != 0 ? 1 : 0, 0);
        break;
      case SettingKind::End:
        break;
    }
  }
  SetFocus(GetDlgItem(dialog, table[0].control));
  return 0;
}

void ReadTable(HWND dialog, Settings& s, SettingsTable table) {
  for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
    switch (row->kind) {
      case SettingKind::Integer:
        // Not a number (empty, letters) reads as 0.
        IntegerOf(s, *row) =
            static_cast<int32_t>(GetDlgItemInt(dialog, row->control, nullptr, TRUE));
        break;
      case SettingKind::Text:
        GetDlgItemTextA(dialog, row->control, TextOf(s, *row),
                        static_cast<int>(kSettingTextMax + 1));
        break;
      case SettingKind::Check:
        IntegerOf(s, *row) = IsDlgButtonChecked(dialog, row->control) == BST_CHECKED ? 1 : 0;
        break;
      case SettingKind::End:
        break;
    }
  }
}

}  // namespace quilmo
