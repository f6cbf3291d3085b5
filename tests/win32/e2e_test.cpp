// quilmo.exe as a user starts it: a process of its own in a folder of its
// own, watched and driven from this test through its windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/resource.h"
#include "platform/files.h"
#include "tests/settings/temp_dir.h"
#include "tests/win32/dialog_driver.h"

namespace quilmo::test {
namespace {

constexpr DWORD kWaitMs = 15000;

struct Process {
  HANDLE handle = nullptr;
  DWORD id = 0;
};

// Waits for a visible dialog of the process with this caption.
HWND WaitForDialog(const Process& p, const char* caption) {
  for (DWORD waited = 0; waited < kWaitMs; waited += 20) {
    if (HWND found = FindProcessDialog(p.id, caption)) return found;
    if (WaitForSingleObject(p.handle, 20) == WAIT_OBJECT_0) return nullptr;
  }
  return nullptr;
}

class Program : public TempDirTest {
 protected:
  void TearDown() override {
    for (Process& p : started_) {
      if (WaitForSingleObject(p.handle, 0) == WAIT_TIMEOUT) {
        TerminateProcess(p.handle, 99);
        WaitForSingleObject(p.handle, kWaitMs);
      }
      CloseHandle(p.handle);
    }
    TempDirTest::TearDown();
  }

  // Starts quilmo.exe (or another program with its arguments) with the
  // test's folder as its current directory.
  Process Start(std::string command = std::string("\"") + QUILMO_EXE + "\"") {
    std::string dir = dir_.string();
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    EXPECT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                               nullptr, dir.c_str(), &startup, &info));
    CloseHandle(info.hThread);
    Process p{info.hProcess, info.dwProcessId};
    started_.push_back(p);
    return p;
  }

  // The main window of a started process, once it is up and idle.
  HWND MainWindow(const Process& p) {
    HWND w = WaitForDialog(p, "QUILMO");
    EXPECT_NE(w, nullptr);
    WaitForInputIdle(p.handle, kWaitMs);
    return w;
  }

  static DWORD ExitCode(const Process& p) {
    EXPECT_EQ(WaitForSingleObject(p.handle, kWaitMs), WAIT_OBJECT_0);
    DWORD code = 12345;
    GetExitCodeProcess(p.handle, &code);
    return code;
  }

  static void Press(HWND window, int control) {
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, control)));
  }

  std::string Ini() { return Path("quilmo.ini"); }
  std::string Setting(const char* section, const char* key) {
    char value[64];
    GetPrivateProfileStringA(section, key, "Err!", value, sizeof value, Ini().c_str());
    return value;
  }

  std::vector<Process> started_;
};

// First start without a settings file: top left corner, focus on exit;
// moved and left through exit, the next start opens where it was left.
TEST_F(Program, ExitSavesThePositionTheNextStartOpensAt) {
  Process first = Start();
  HWND w = MainWindow(first);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  GUITHREADINFO gui = {};
  gui.cbSize = sizeof gui;
  ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &gui));
  EXPECT_EQ(gui.hwndFocus, GetDlgItem(w, IDC_EXIT));
  EXPECT_FALSE(PathExists(Ini().c_str()));

  SetWindowPos(w, nullptr, 150, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  Press(w, IDC_EXIT);
  EXPECT_EQ(ExitCode(first), 0u);
  EXPECT_EQ(Setting("MainSet", "Xpos"), "90");   // the top edge
  EXPECT_EQ(Setting("MainSet", "Ypos"), "150");  // the left edge
  EXPECT_EQ(Setting("OutSet", "SortUp"), "CHECKED");
  EXPECT_EQ(Setting("ChgSet", "CH10"), "UNCHECKED");
  EXPECT_EQ(Setting("VolSet", "CH_VM"), "100");

  Process second = Start();
  w = MainWindow(second);
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 150);
  EXPECT_EQ(r.top, 90);
  Press(w, IDM_EXIT);
  EXPECT_EQ(ExitCode(second), 0u);
}

// The close box, like Alt+F4, leaves the settings file as it was.
TEST_F(Program, TheCloseBoxSavesNothing) {
  const std::string before = "[MainSet]\r\nXpos=30\r\nYpos=60\r\n[ChgSet]\r\nDif_tt=55\r\n";
  WriteFile(Ini(), before);
  Process p = Start();
  HWND w = MainWindow(p);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 60);
  EXPECT_EQ(r.top, 30);
  SetWindowPos(w, nullptr, 200, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(ExitCode(p), 0u);
  EXPECT_EQ(ReadFile(Ini()), before);
}

// A settings file that cannot be written is said once at exit, in a box
// without an owner; the file stays as it was and the program still ends.
TEST_F(Program, AnUnwritableSettingsFileIsSaidAtExit) {
  const std::string before = "[MainSet]\r\nXpos=30\r\nYpos=60\r\n";
  WriteFile(Ini(), before);
  ASSERT_TRUE(SetFileAttributesA(Ini().c_str(), FILE_ATTRIBUTE_READONLY));
  Process p = Start();
  HWND w = MainWindow(p);
  Press(w, IDC_EXIT);
  HWND box = WaitForDialog(p, "Error!");
  ASSERT_NE(box, nullptr);
  char text[1024] = {};
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
  const std::string head = "設定ファイル\"";
  const std::string tail = "quilmo.ini\"に書き込めません。設定は保存されませんでした。";
  std::string said = text;
  EXPECT_EQ(said.compare(0, head.size(), head), 0) << said;
  EXPECT_TRUE(said.size() > tail.size() &&
              said.compare(said.size() - tail.size(), tail.size(), tail) == 0)
      << said;
  EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(ExitCode(p), 0u);
  SetFileAttributesA(Ini().c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadFile(Ini()), before);
}

// A settings file saved as UTF-16 (as Notepad may) is read as Windows reads
// it: the window opens where the file says.
TEST_F(Program, AUtf16SettingsFileIsRead) {
  const char text[] = "[MainSet]\r\nXpos=30\r\nYpos=60\r\n";
  std::string wide = "\xFF\xFE";
  for (const char* c = text; *c != '\0'; ++c) {
    wide += *c;
    wide += '\0';
  }
  WriteFile(Ini(), wide);
  Process p = Start();
  HWND w = MainWindow(p);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 60);
  EXPECT_EQ(r.top, 30);
  PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(ExitCode(p), 0u);
}

// quilmo-cli.exe batches at once in one folder: the settings file's lock
// keeps them apart, so each number is handed out once and every other
// setting stays; the lock leaves no file behind.
TEST_F(Program, CommandLineBatchesAtOnceHandOutEachNumberOnce) {
  WriteFile(Ini(), "[OutSet]\r\nTopName=AB000\r\nSecName=.fem\r\n[ChgSet]\r\nDif_tt=41\r\n");
  WriteFile(Path("x.mid"), std::string("MThd\0\0\0\6\0\1\0\1\1\xE0MTrk\0\0\0\x0D"
                                       "\0\x90\x3C\x64\x83\x60\x80\x3C\0\0\xFF\x2F\0",
                                       35));
  const int kRounds = 4, kAtOnce = 6;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<Process> batch;
    for (int i = 0; i < kAtOnce; ++i) {
      batch.push_back(Start(std::string("\"") + QUILMO_CLI_EXE + "\" batch x.mid --yes"));
    }
    for (const Process& p : batch) EXPECT_EQ(ExitCode(p), 0u);
  }
  for (int n = 0; n < kRounds * kAtOnce; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "AB%03dx.fem", n);
    EXPECT_TRUE(PathExists(Path(name).c_str())) << name;
  }
  EXPECT_EQ(Setting("OutSet", "TopName"), "AB024");
  EXPECT_EQ(Setting("ChgSet", "Dif_tt"), "41");
  EXPECT_EQ(Setting("OutSet", "SecName"), ".fem");
  EXPECT_FALSE(PathExists((Ini() + ".lock").c_str()));
}

// A second copy only brings the first forward, restored if minimised, and
// ends at once with exit code 0, touching no settings file.
TEST_F(Program, ASecondInstanceOnlyBringsTheFirstForward) {
  Process first = Start();
  HWND w = MainWindow(first);
  ShowWindow(w, SW_MINIMIZE);
  for (int i = 0; i < 100 && !IsIconic(w); ++i) Sleep(20);
  ASSERT_TRUE(IsIconic(w));

  Process second = Start();
  EXPECT_EQ(ExitCode(second), 0u);
  for (int i = 0; i < 100 && IsIconic(w); ++i) Sleep(20);
  EXPECT_FALSE(IsIconic(w));
  EXPECT_EQ(GetForegroundWindow(), w);
  EXPECT_FALSE(PathExists(Ini().c_str()));
  EXPECT_EQ(WaitForSingleObject(first.handle, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(ExitCode(first), 0u);
  EXPECT_FALSE(PathExists(Ini().c_str()));
}

// Execute with no files chosen: the message box, without an owner, and the
// main window stays usable.
TEST_F(Program, ExecuteWithoutFilesSaysSo) {
  Process p = Start();
  HWND w = MainWindow(p);
  Press(w, IDC_EXECUTE);
  HWND box = WaitForDialog(p, "Error!");
  ASSERT_NE(box, nullptr);
  char text[128] = {};
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
  EXPECT_STREQ(text, "ファイル名の指定が不足です。");
  EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
  EXPECT_TRUE(IsWindowEnabled(w));
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(20);
  EXPECT_FALSE(IsWindow(box));
  PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(ExitCode(p), 0u);
}

}  // namespace
}  // namespace quilmo::test
