// Start-up: one instance at a time, found by the title of its main window.
#include "app/main_window.h"
#include "app/resource.h"
#include "platform/win32/message_box_prompt.h"
#include "settings/settings_table.h"

namespace quilmo {
namespace {

// The main window of a running instance has the dialog class and the
// program's title for its caption (so has its About box).
bool BringRunningInstanceForward(const char* title) {
  HWND running = FindWindowA("#32770", title);
  if (running == nullptr) return false;
  if (IsIconic(running)) OpenIcon(running);
  SetForegroundWindow(running);
  return true;
}

}  // namespace

int RunProgram(HINSTANCE instance) {
  char title[kPathSize] = {};
  LoadStringA(instance, IDS_TITLE, title, kPathSize);
  if (BringRunningInstanceForward(title)) return 0;

  static AppState app;  // large (the track table), and alive for the run
  MessageBoxPrompt prompt;
  app.prompt = &prompt;
  InitSettings(app.settings, app.iniPath);
  DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainDialog,
                  reinterpret_cast<LPARAM>(&app));
  return 0;
}

}  // namespace quilmo
