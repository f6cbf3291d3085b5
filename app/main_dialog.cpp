// The main window: six buttons and a menu, one small function per message.
#include "app/main_window.h"
#include "app/resource.h"
#include "platform/win32/html_help.h"
#include "platform/win32/run_dialog.h"
#include "settings/settings_dialogs_win32.h"
#include "settings/settings_rc.h"

namespace quilmo {
namespace {

AppState& App(HWND window) {
  return *reinterpret_cast<AppState*>(GetWindowLongPtrA(window, DWLP_USER));
}

// The window keeps the size of its template and takes the saved position:
// Ypos is the left edge, Xpos the top edge.
INT_PTR OnInit(HWND window, LPARAM app) {
  SetWindowLongPtrA(window, DWLP_USER, app);
  const Settings& s = App(window).settings;
  DragAcceptFiles(window, TRUE);
  RECT frame;
  GetWindowRect(window, &frame);
  MoveWindow(window, s.Ypos, s.Xpos, frame.right - frame.left, frame.bottom - frame.top, TRUE);
  SetFocus(GetDlgItem(window, IDC_EXIT));
  return 0;  // the focus is set
}

void Execute(AppState& app) {
  if (app.InputFilePath[0] != '\0' && app.OutputFilePath[0] != '\0') {
    ConvertFile(app.conversion, app.settings, app.InputFilePath, app.OutputFilePath, *app.prompt);
  } else {
    app.prompt->ShowMessage(Msg(MsgId::FileNamesMissing));
  }
}

// The only way out that keeps anything: position and settings are saved. A
// settings file that cannot be written (read-only, a missing folder) is
// said before the program ends, once.
INT_PTR Exit(HWND window) {
  AppState& app = App(window);
  RECT frame;
  GetWindowRect(window, &frame);
  app.settings.Ypos = frame.left;
  app.settings.Xpos = frame.top;
  if (!SaveSettings(app.settings, app.iniPath)) {
    app.prompt->ShowMessage(Msg(MsgId::SettingsUnwritable, app.iniPath));
  }
  EndDialog(window, 0);
  return 1;
}

INT_PTR OnCommand(HWND window, int command) {
  AppState& app = App(window);
  LPARAM settings = reinterpret_cast<LPARAM>(&app.settings);
  switch (command) {
    case IDC_INPUT_FILE:
    case IDM_INPUT_FILE:
      PickInputFile(window, app.InputFilePath);
      break;
    case IDC_OUTPUT_FILE:
    case IDM_OUTPUT_FILE:
      PickOutputFile(window, app.OutputFilePath);
      break;
    case IDC_OUTPUT_SETTINGS:
      RunDialog(IDD_OUTPUT, OutputSettingsDialog, window, settings);
      break;
    case IDC_CONVERSION_SETTINGS:
      RunDialog(IDD_CONVERSION, ConversionSettingsDialog, window, settings);
      break;
    case IDC_EXECUTE:
      Execute(app);
      break;
    case IDC_EXIT:
    case IDM_EXIT:
      return Exit(window);
    case IDM_ABOUT:
      RunDialog(IDD_ABOUT, AboutDialog, window, 0);
      break;
    case IDM_HELP:
      ShowHtmlHelp(window, kHelpFile, kHelpDisplayToc);
      break;
  }
  // Everything else, IDOK and IDCANCEL of Enter and Escape among them, does
  // nothing.
  return 0;
}

INT_PTR OnDropFiles(HWND window, HDROP drop) {
  ConvertDrop(App(window), drop);
  return 0;
}

}  // namespace

INT_PTR CALLBACK MainDialog(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInit(window, lp);
    case WM_COMMAND:
      return OnCommand(window, LOWORD(wp));
    case WM_DROPFILES:
      return OnDropFiles(window, reinterpret_cast<HDROP>(wp));
    case WM_CLOSE:
    case WM_DESTROY:
      // Leaving any way but the exit command keeps nothing of this run.
      PostQuitMessage(0);
      return 0;
  }
  return 0;
}

}  // namespace quilmo
