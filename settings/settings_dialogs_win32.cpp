// The output (104), conversion (103) and volume (107) settings dialogs. The
// procedures only dispatch; the table routines do the binding.
#include "settings/settings_dialogs_win32.h"

#include <commctrl.h>

#include <cstring>

#include "messages/messages.h"
#include "platform/win32/html_help.h"
#include "platform/win32/run_dialog.h"
#include "settings/setting_rules.h"
#include "settings/settings_rc.h"

namespace quilmo {
namespace {

// The dialog's Settings, given as its initialisation value and kept in the
// dialog's own user slot for the commands that follow.
void BindSettings(HWND dialog, LPARAM settings) { SetWindowLongPtrA(dialog, DWLP_USER, settings); }

Settings& BoundSettings(HWND dialog) {
  return *reinterpret_cast<Settings*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

INT_PTR Finish(HWND dialog, INT_PTR result) {
  EndDialog(dialog, result);
  return 1;
}

// Output settings dialog 104.

INT_PTR InitOutputDialog(HWND dialog, LPARAM settings) {
  BindSettings(dialog, settings);
  for (int i = 0; i < kSecNameChoiceCount; ++i) {
    SendDlgItemMessageA(dialog, IDC_SECNAME, CB_INSERTSTRING, i,
                        reinterpret_cast<LPARAM>(kSecNameChoices[i]));
  }
  return ShowTable(dialog, BoundSettings(dialog), OutputTable);
}

// Everything read stays in the variables even when TopName is refused; only
// TopName gets its old value back, and the dialog stays open.
INT_PTR AcceptOutputDialog(HWND dialog) {
  Settings& s = BoundSettings(dialog);
  char previous[kTextSettingSize];
  std::memcpy(previous, s.TopName, sizeof previous);
  ReadTable(dialog, s, OutputTable);
  AddLeadingDot(s.SecName);
  if (TopNameAccepted(s.TopName)) return Finish(dialog, IDOK);
  MessageBoxA(nullptr, Text(MsgId::TopNameRule, Language::Japanese), "Error!", MB_OK);
  std::memcpy(s.TopName, previous, sizeof previous);
  return 0;
}

INT_PTR OutputDialogCommand(HWND dialog, int control) {
  switch (control) {
    case IDOK:
      return AcceptOutputDialog(dialog);
    case IDCANCEL:
      return Finish(dialog, IDCANCEL);
    case IDC_HELP_BUTTON:
      ShowHtmlHelp(dialog, kHelpOutputTopic, kHelpDisplayTopic);
      return 0;
  }
  return 0;
}

// Conversion settings dialog 103.

// Every channel back in, except channel 10, which is the drum channel of
// General MIDI and rarely wanted on a single-channel device.
INT_PTR RestoreChannelSelection(HWND dialog) {
  Settings& s = BoundSettings(dialog);
  for (int n = 0; n < kChannelCount; ++n) s.ChgSetCH[n] = 1;
  s.ChgSetCH[9] = 0;
  ShowTable(dialog, s, ConversionTable);
  return 0;
}

INT_PTR OpenVolumeDialog(HWND dialog) {
  RegisterUpDownClass();
  RunDialog(IDD_VOLUME, VolumeSettingsDialog, dialog,
            reinterpret_cast<LPARAM>(&BoundSettings(dialog)));
  return 0;
}

INT_PTR ConversionDialogCommand(HWND dialog, int control) {
  switch (control) {
    case IDOK:
      ReadTable(dialog, BoundSettings(dialog), ConversionTable);
      return Finish(dialog, IDOK);
    case IDCANCEL:
      return Finish(dialog, IDCANCEL);
    case IDC_RESTORE:
      return RestoreChannelSelection(dialog);
    case IDC_VOLUME_SETTINGS:
      return OpenVolumeDialog(dialog);
    case IDC_HELP_BUTTON:
      ShowHtmlHelp(dialog, kHelpConversionTopic, kHelpDisplayTopic);
      return 0;
  }
  return 0;
}

// Volume settings dialog 107.

const int kVolumeSpins[] = {
    IDC_VOL_SPIN01, IDC_VOL_SPIN02,      IDC_VOL_SPIN03, IDC_VOL_SPIN04, IDC_VOL_SPIN05,
    IDC_VOL_SPIN06, IDC_VOL_SPIN07,      IDC_VOL_SPIN08, IDC_VOL_SPIN09, IDC_VOL_SPIN10,
    IDC_VOL_SPIN11, IDC_VOL_SPIN12,      IDC_VOL_SPIN13, IDC_VOL_SPIN14, IDC_VOL_SPIN15,
    IDC_VOL_SPIN16, IDC_VOL_MASTER_SPIN,
};

int32_t ClampPercentage(int32_t value) {
  if (value > 200) value = 200;
  if (value < 0) value = 0;
  return value;
}

INT_PTR InitVolumeDialog(HWND dialog, LPARAM settings) {
  BindSettings(dialog, settings);
  ShowTable(dialog, BoundSettings(dialog), VolumeTable);
  SetUpVolumeSpins(dialog);
  return 0;
}

// A typed value within 0..200 stands even outside the arrows' 20..150.
INT_PTR AcceptVolumeDialog(HWND dialog) {
  Settings& s = BoundSettings(dialog);
  ReadTable(dialog, s, VolumeTable);
  for (int n = 0; n < kChannelCount; ++n) s.CHV[n] = ClampPercentage(s.CHV[n]);
  s.CH_VM = ClampPercentage(s.CH_VM);
  return Finish(dialog, IDOK);
}

INT_PTR VolumeDialogCommand(HWND dialog, int control) {
  switch (control) {
    case IDOK:
      return AcceptVolumeDialog(dialog);
    case IDCANCEL:
      return Finish(dialog, IDCANCEL);
    case IDC_HELP_BUTTON:
      ShowHtmlHelp(dialog, kHelpVolumeTopic, kHelpDisplayTopic);
      return 0;
  }
  return 0;
}

}  // namespace

void RegisterUpDownClass() {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&controls);
}

void SetUpVolumeSpins(HWND dialog) {
  UDACCEL step = {1, 5};  // after 1 second held, 5 a step (and 5 at first)
  for (int spin : kVolumeSpins) {
    SendDlgItemMessageA(dialog, spin, UDM_SETRANGE32, 20, 150);
    SendDlgItemMessageA(dialog, spin, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&step));
  }
}

INT_PTR CALLBACK OutputSettingsDialog(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_INITDIALOG:
      return InitOutputDialog(dialog, lp);
    case WM_COMMAND:
      return OutputDialogCommand(dialog, LOWORD(wp));
  }
  return 0;
}

INT_PTR CALLBACK ConversionSettingsDialog(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_INITDIALOG:
      BindSettings(dialog, lp);
      return ShowTable(dialog, BoundSettings(dialog), ConversionTable);
    case WM_COMMAND:
      return ConversionDialogCommand(dialog, LOWORD(wp));
  }
  return 0;
}

INT_PTR CALLBACK VolumeSettingsDialog(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_INITDIALOG:
      return InitVolumeDialog(dialog, lp);
    case WM_COMMAND:
      return VolumeDialogCommand(dialog, LOWORD(wp));
  }
  return 0;
}

}  // namespace quilmo
