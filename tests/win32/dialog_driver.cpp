#include "tests/win32/dialog_driver.h"

#include <gtest/gtest.h>

namespace quilmo::test {
namespace {

DialogDriver* g_driver = nullptr;  // the one driver whose timer is running

constexpr UINT kTickMs = 15;
constexpr int kMaxIdleTicks = 400;  // 6 s without a dialog to act on

// A visible dialog with this caption; of this process only when process is
// not 0, and never `except`.
struct Search {
  DWORD process;
  const char* caption;
  HWND except;
  HWND found;
};

BOOL CALLBACK MatchCaption(HWND window, LPARAM lp) {
  Search* search = reinterpret_cast<Search*>(lp);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char name[16], text[256];
  GetClassNameA(window, name, sizeof name);
  GetWindowTextA(window, text, sizeof text);
  if ((search->process == 0 || owner == search->process) && window != search->except &&
      lstrcmpA(name, "#32770") == 0 && IsWindowVisible(window) &&
      lstrcmpA(text, search->caption) == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// A modal dialog shows itself only once its loop first runs dry; until then
// no step may look for it.
BOOL CALLBACK FindOpening(HWND window, LPARAM lp) {
  char name[16];
  GetClassNameA(window, name, sizeof name);
  if (lstrcmpA(name, "#32770") == 0 && !IsWindowVisible(window) && IsWindowEnabled(window)) {
    *reinterpret_cast<bool*>(lp) = true;
    return FALSE;
  }
  return TRUE;
}

bool DialogStillOpening() {
  bool opening = false;
  EnumThreadWindows(GetCurrentThreadId(), FindOpening, reinterpret_cast<LPARAM>(&opening));
  return opening;
}

}  // namespace

HWND FindThreadDialog(const char* caption) {
  Search search = {0, caption, nullptr, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), MatchCaption, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindProcessDialog(DWORD process, const char* caption, HWND except) {
  Search search = {process, caption, except, nullptr};
  EnumWindows(MatchCaption, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

DialogDriver& DialogDriver::Then(std::function<void()> step) {
  steps_.push_back(std::move(step));
  return *this;
}

void CALLBACK DialogDriver::Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (g_driver != nullptr) g_driver->OnTick();
}

// A message box first: it is answered before any further step, as a user
// would have to.
void DialogDriver::OnTick() {
  HWND box = FindThreadDialog("Error!");
  if (box != nullptr) {
    char text[512] = {};
    // 0xFFFF: the static control that holds a message box's text.
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    boxes_.push_back({"Error!", text});
    PostMessageA(box, WM_COMMAND, answer_, 0);
    return;
  }
  if (inStep_ || DialogStillOpening()) return;
  if (next_ < steps_.size()) {
    inStep_ = true;
    idleTicks_ = 0;
    steps_[next_++]();
    inStep_ = false;
    return;
  }
  if (++idleTicks_ > kMaxIdleTicks) {
    ADD_FAILURE() << "the dialog is still open after the last step";
    HWND active = GetActiveWindow();
    if (active != nullptr) PostMessageA(active, WM_COMMAND, IDCANCEL, 0);
  }
}

void DialogDriver::During(const std::function<void()>& body) {
  g_driver = this;
  UINT_PTR timer = SetTimer(nullptr, 0, kTickMs, Tick);
  body();
  KillTimer(nullptr, timer);
  g_driver = nullptr;
  EXPECT_EQ(next_, steps_.size()) << "steps left when the dialog ended";
}

INT_PTR DialogDriver::Run(int resource, DLGPROC procedure, LPARAM initial) {
  INT_PTR result = -1;
  During([&] {
    result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resource), nullptr,
                             procedure, initial);
  });
  return result;
}

std::string ControlText(HWND dialog, int control) {
  char text[512] = {};
  GetDlgItemTextA(dialog, control, text, sizeof text);
  return text;
}

void SetControlText(HWND dialog, int control, const char* text) {
  SetDlgItemTextA(dialog, control, text);
}

void Click(HWND dialog, int control) { SendMessageA(GetDlgItem(dialog, control), BM_CLICK, 0, 0); }

void PostClick(HWND dialog, int control) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, control)));
}

bool IsChecked(HWND dialog, int control) {
  return IsDlgButtonChecked(dialog, control) == BST_CHECKED;
}

void SetChecked(HWND dialog, int control, bool on) {
  CheckDlgButton(dialog, control, on ? BST_CHECKED : BST_UNCHECKED);
}

}  // namespace quilmo::test
