// Drives real modal dialogs from inside their own message loops: each step
// runs on its own timer tick, so a step may open a nested modal dialog (by
// posting a click) and the next step then works inside it. Every message
// box that comes up meanwhile is answered here and its text recorded, so no
// test ever waits on a dialog.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace quilmo::test {

struct AnsweredBox {
  std::string caption;
  std::string text;  // code page 932, as the program wrote it
};

class DialogDriver {
 public:
  // The button that answers message boxes: IDOK for MB_OK, IDYES or IDNO.
  explicit DialogDriver(int answer = IDOK) : answer_(answer) {}

  // Appends a step, run on the next free tick once the previous one ran.
  DialogDriver& Then(std::function<void()> step);

  // Runs `resource` modally (no owner) with `procedure` and `initial`, and
  // the steps inside it. Returns what DialogBoxParamA returned. If the
  // steps run out and the dialog is still open, it is cancelled and the
  // test fails.
  INT_PTR Run(int resource, DLGPROC procedure, LPARAM initial);
  // Runs `body` (which opens a modal dialog or a message box itself) with
  // the steps running inside it.
  void During(const std::function<void()>& body);

  const std::vector<AnsweredBox>& boxes() const { return boxes_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  void OnTick();

  int answer_;
  std::vector<std::function<void()>> steps_;
  size_t next_ = 0;
  int idleTicks_ = 0;
  bool inStep_ = false;
  std::vector<AnsweredBox> boxes_;
};

// The visible dialog of this thread with this caption (code page 932), or
// nullptr.
HWND FindThreadDialog(const char* caption);
// The same among the windows of another process, leaving out `except`.
HWND FindProcessDialog(DWORD process, const char* caption, HWND except = nullptr);

// Control texts and clicks, as the user would leave them.
std::string ControlText(HWND dialog, int control);
void SetControlText(HWND dialog, int control, const char* text);
void Click(HWND dialog, int control);      // sent: returns when handled
void PostClick(HWND dialog, int control);  // posted: for buttons that open a dialog
bool IsChecked(HWND dialog, int control);
void SetChecked(HWND dialog, int control, bool on);

}  // namespace quilmo::test
