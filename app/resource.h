// Resource and control numbers of the Windows program's own resources: the
// main window, its menu, the About box, the title string and the icon. Shared
// by app/quilmo.rc and the C++ code; the settings dialogs (103, 104, 107)
// have theirs in settings/settings_rc.h.
// Plain #defines only: windres reads this file too.
#pragma once

// Resources.
#define IDS_TITLE 1
#define IDD_MAIN 101
#define IDM_MAIN 102
#define IDD_ABOUT 105
#define IDI_QUILMO 106

// Main window buttons.
#define IDC_OUTPUT_FILE 1003
#define IDC_EXECUTE 1004
#define IDC_EXIT 1005
#define IDC_INPUT_FILE 1006
#define IDC_OUTPUT_SETTINGS 1010
#define IDC_CONVERSION_SETTINGS 1012

// Main menu items.
#define IDM_INPUT_FILE 40001
#define IDM_OUTPUT_FILE 40002
#define IDM_EXIT 40003
#define IDM_ABOUT 40004
#define IDM_HELP 40005
