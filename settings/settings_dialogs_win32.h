// The three settings dialogs of the Windows program and the two routines
// that bind a settings table to a dialog's controls. Each dialog is given
// the Settings it edits as its initialisation value and changes it in place.
#pragma once

#include <windows.h>

#include "settings/settings_table.h"
#include "settings/settings_vars.h"

namespace quilmo {

inline constexpr const char kHelpOutputTopic[] = "QUILMO.chm::/_RESOURCE/3_out_w.html";
inline constexpr const char kHelpConversionTopic[] = "QUILMO.chm::/_RESOURCE/4_chg_w.html";
inline constexpr const char kHelpVolumeTopic[] = "QUILMO.chm::/_RESOURCE/5_ext_w.html";

// Puts every row's value into its control and the focus on the control of
// the first row. Returns 0, the initialisation result that says so.
INT_PTR ShowTable(HWND dialog, const Settings& s, SettingsTable table);
// Reads every row back from its control, whatever the user changed.
void ReadTable(HWND dialog, Settings& s, SettingsTable table);

// TopNameAccepted and MsgId::TopNameRule, the output dialog's test, and
// AddLeadingDot, which completes a SecName typed without its dot, are rules
// of setting_rules.h: the command line holds --set to them too.

// The up-down controls of dialog 107 need their window class registered.
void RegisterUpDownClass();
// The 17 up-down controls of dialog 107: range 20..150, steps of 5.
void SetUpVolumeSpins(HWND dialog);

// Dialog procedures of resources 104, 103 and 107. Initialisation value:
// the Settings to edit.
INT_PTR CALLBACK OutputSettingsDialog(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK ConversionSettingsDialog(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK VolumeSettingsDialog(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

}  // namespace quilmo
