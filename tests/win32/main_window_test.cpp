// The main window, opened from its real template in this process: where it
// opens, its commands, a drop through a real HDROP into the batch, the
// About box, the pickers and the modal dialog runner.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/resource.h"
#include "platform/win32/hdrop_source.h"
#include "platform/win32/run_dialog.h"
#include "platform/win32/wide_path.h"
#include "settings/settings_dialogs_win32.h"
#include "settings/settings_rc.h"
#include "settings/settings_table.h"
#include "tests/settings/temp_dir.h"
#include "tests/win32/dialog_driver.h"

namespace quilmo::test {
namespace {

// Stands in for the message boxes: it keeps the text of each message in order and answers yes to
// each question, so a command sent by a test returns without a box to close.
struct RecordingPrompt : UserPrompt {
  void ShowMessage(const Message& message) override { messages.push_back(BoxText(message)); }
  bool AskYesNo(const Message& message) override {
    messages.push_back(BoxText(message));
    return true;
  }
  std::vector<std::string> messages;
};

// A drop as the shell hands it over: DROPFILES, then the ANSI paths, each
// NUL-terminated, and one more NUL. The receiver frees it with DragFinish.
HDROP MakeDrop(const std::vector<std::string>& paths) {
  // The extra byte is the NUL that ends the list. GHND zeroes the block, so that NUL and the unset
  // fields of DROPFILES need no write. One path of 14 characters takes 20 + 15 + 1 = 36 bytes.
  size_t bytes = sizeof(DROPFILES) + 1;
  for (const std::string& p : paths) bytes += p.size() + 1;
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
  files->pFiles = sizeof(DROPFILES);
  files->fWide = FALSE;
  char* at = reinterpret_cast<char*>(files) + sizeof(DROPFILES);
  for (const std::string& p : paths) {
    std::memcpy(at, p.c_str(), p.size() + 1);
    at += p.size() + 1;
  }
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

// The same with wide paths, as Explorer hands a drop over.
HDROP MakeWideDrop(const std::vector<std::wstring>& paths) {
  size_t bytes = sizeof(DROPFILES) + sizeof(wchar_t);
  for (const std::wstring& p : paths) bytes += (p.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
  files->pFiles = sizeof(DROPFILES);
  files->fWide = TRUE;
  // pFiles is an offset in bytes, so the step over the header is taken on a char pointer. From
  // here on the pointer moves in wchar_t units, while memcpy still counts bytes.
  auto* at = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(files) + sizeof(DROPFILES));
  for (const std::wstring& p : paths) {
    std::memcpy(at, p.c_str(), (p.size() + 1) * sizeof(wchar_t));
    at += p.size() + 1;
  }
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

// Binary mode keeps the bytes exact, without line end translation. A file that cannot be opened
// gives an empty string.
std::string ExampleBytes(const char* name) {
  std::ifstream f(std::string(QUILMO_EXAMPLES_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// "Err!" comes back when the key or the file is missing, which tells that case from an empty
// value. A value longer than 63 characters is cut.
std::string Profile(const char* section, const char* key, const std::string& ini) {
  char value[64];
  GetPrivateProfileStringA(section, key, "Err!", value, sizeof value, ini.c_str());
  return value;
}

// Runs the main dialog over an AppState of its own. A test sets what the opening reads in app_,
// calls Open, sends commands, then looks at app_, the recorded messages and the files in its
// folder.
class MainWindow : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    SetDefaults(app_.settings);
    ForceStartupValues(app_.settings);
    app_.prompt = &prompt_;
    std::strcpy(app_.iniPath, Path("quilmo.ini").c_str());
  }
  void TearDown() override {
    // The window was given the address of app_, so it must go while the fixture is alive. It must
    // also go before the loop below, which would otherwise miss the quit message that destroying
    // it brings.
    if (window_ != nullptr) DestroyWindow(window_);
    // WM_DESTROY asks the message loop to end; no later dialog may see that.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    TempDirTest::TearDown();
  }
  // The dialog is modeless: CreateDialogParamA returns at once and the test keeps control. Calling
  // this again without destroying the first window would lose its handle, and TearDown would leave
  // that window open.
  HWND Open() {
    window_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN), nullptr,
                                 MainDialog, reinterpret_cast<LPARAM>(&app_));
    ShowWindow(window_, SW_SHOW);
    return window_;
  }
  // Sent, not posted: the handler has finished when this returns, so a test can check the results
  // on its next line. BN_CLICKED is 0, so the same wParam serves buttons and menu items.
  void Command(int command) {
    SendMessageA(window_, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
  }
  static RECT Frame(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return r;
  }

  AppState app_;
  RecordingPrompt prompt_;
  HWND window_ = nullptr;
};

TEST_F(MainWindow, OpensAtTheSavedPositionWithTheTemplateSizeAndFocusOnExit) {
  HWND home = Open();
  RECT atOrigin = Frame(home);
  EXPECT_EQ(atOrigin.left, 0);
  EXPECT_EQ(atOrigin.top, 0);
  DestroyWindow(home);
  // Cleared so that TearDown does not destroy the window a second time should the test stop before
  // the next Open.
  window_ = nullptr;

  app_.settings.Xpos = 40;  // the top edge
  app_.settings.Ypos = 70;  // the left edge
  HWND w = Open();
  RECT r = Frame(w);
  EXPECT_EQ(r.left, 70);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.right - r.left, atOrigin.right - atOrigin.left);
  EXPECT_EQ(r.bottom - r.top, atOrigin.bottom - atOrigin.top);
  EXPECT_EQ(GetFocus(), GetDlgItem(w, IDC_EXIT));
  EXPECT_NE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
}

TEST_F(MainWindow, ExitStoresTopInXposLeftInYposAndSavesEverything) {
  HWND w = Open();
  MoveWindow(w, 123, 45, 200, 300, FALSE);
  // Changed after the window opened, so the values found in the file must have been taken from
  // app_ at exit. CH10 is left alone and must be written all the same.
  app_.settings.Dif_tt = 44;
  std::strcpy(app_.settings.TopName, "AB123");
  Command(IDC_EXIT);
  EXPECT_EQ(app_.settings.Ypos, 123);
  EXPECT_EQ(app_.settings.Xpos, 45);
  EXPECT_FALSE(IsWindowVisible(w));  // the dialog has ended
  std::string ini = app_.iniPath;
  EXPECT_EQ(Profile("MainSet", "Xpos", ini), "45");
  EXPECT_EQ(Profile("MainSet", "Ypos", ini), "123");
  EXPECT_EQ(Profile("ChgSet", "Dif_tt", ini), "44");
  EXPECT_EQ(Profile("OutSet", "TopName", ini), "AB123");
  EXPECT_EQ(Profile("ChgSet", "CH10", ini), "UNCHECKED");
}

TEST_F(MainWindow, MenuExitDoesTheSame) {
  Open();
  Command(IDM_EXIT);
  // The window was never moved from the top left corner, hence 0; "Err!" here would mean that
  // nothing was saved.
  EXPECT_EQ(Profile("MainSet", "Xpos", app_.iniPath), "0");
}

TEST_F(MainWindow, ExecuteWithoutBothPathsOnlyComplains) {
  struct Case {
    const char* input;
    const char* output;
  } cases[] = {{"", ""}, {"in.mid", ""}, {"", "out.fem"}};
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " / " + c.output);
    // One prompt serves all the cases; without this the count of 1 below would fail from the
    // second case on.
    prompt_.messages.clear();
    std::strcpy(app_.InputFilePath, c.input);
    std::strcpy(app_.OutputFilePath, c.output);
    Command(IDC_EXECUTE);
    ASSERT_EQ(prompt_.messages.size(), 1u);
    EXPECT_EQ(prompt_.messages[0], "ファイル名の指定が不足です。");
    EXPECT_STREQ(app_.InputFilePath, c.input);
    EXPECT_STREQ(app_.OutputFilePath, c.output);
  }
}

TEST_F(MainWindow, ExecuteConvertsTheChosenPair) {
  WriteFile(Path("song.mid"), ExampleBytes("example.mid"));
  std::strcpy(app_.InputFilePath, Path("song.mid").c_str());
  std::strcpy(app_.OutputFilePath, Path("song.fem").c_str());
  Open();
  Command(IDC_EXECUTE);
  EXPECT_TRUE(prompt_.messages.empty());
  EXPECT_EQ(ReadFile(Path("song.fem")), ExampleBytes("example.expected.fem"));
  EXPECT_STREQ(app_.InputFilePath, Path("song.mid").c_str());  // kept
}

TEST_F(MainWindow, EnterAndEscapeDoNothing) {
  HWND w = Open();
  Command(IDOK);
  Command(IDCANCEL);
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_TRUE(prompt_.messages.empty());
  EXPECT_FALSE(std::filesystem::exists(app_.iniPath));
}

// The batch gets the drop in drop order and sorts it; numbering carries on
// across the wrap and TopName ends on the next number.
TEST_F(MainWindow, DroppedFilesGoThroughTheBatch) {
  std::string song = ExampleBytes("example.mid");
  for (const char* name : {"x.mid", "y.mid", "z.mid"}) WriteFile(Path(name), song);
  // Sorted, the drop is x, y, z: they take 998, 999 and, after the wrap, 000, which leaves 001 as
  // the next number.
  std::strcpy(app_.settings.TopName, "AB998");
  std::strcpy(app_.InputFilePath, "chosen.mid");
  HWND w = Open();
  SendMessageA(w, WM_DROPFILES,
               reinterpret_cast<WPARAM>(MakeDrop({Path("z.mid"), Path("x.mid"), Path("y.mid")})),
               0);
  std::string expected = ExampleBytes("example.expected.fem");
  EXPECT_EQ(ReadFile(Path("AB998x.mid")), expected);
  EXPECT_EQ(ReadFile(Path("AB999y.mid")), expected);
  EXPECT_EQ(ReadFile(Path("AB000z.mid")), expected);
  EXPECT_STREQ(app_.settings.TopName, "AB001");
  EXPECT_STREQ(app_.InputFilePath, "chosen.mid");
  EXPECT_TRUE(prompt_.messages.empty());
}

// A name outside code page 932 converts: the batch makes its output name of
// it, and the file is written under the real name.
TEST_F(MainWindow, DroppedFileNamedOutsideTheCodePageConverts) {
  const std::wstring name = L"Caf\u00e9 \u266b.mid";
  const std::wstring dir = WidePath(Path(""));
  std::string song = ExampleBytes("example.mid");
  std::ofstream(std::filesystem::path(dir + name), std::ios::binary)
      .write(song.data(), song.size());
  std::strcpy(app_.settings.TopName, "AB001");
  HWND w = Open();
  SendMessageA(w, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeWideDrop({dir + name})), 0);
  // The text after << is evaluated only when the expectation fails, and then the list is not
  // empty, so messages[0] exists.
  EXPECT_TRUE(prompt_.messages.empty()) << prompt_.messages[0];
  std::ifstream out(std::filesystem::path(dir + L"AB001" + name), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), {}),
            ExampleBytes("example.expected.fem"));
  EXPECT_STREQ(app_.settings.TopName, "AB002");
}

TEST_F(MainWindow, DropIntoAMissingDirectoryIsReportedByTheBatch) {
  WriteFile(Path("song.mid"), ExampleBytes("example.mid"));
  // The folder has two levels and the test makes neither, so b has no parent to be created in.
  std::strcpy(app_.settings.OutDir, "a\\b");
  HWND w = Open();
  SendMessageA(w, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({Path("song.mid")})), 0);
  ASSERT_EQ(prompt_.messages.size(), 1u);
  EXPECT_EQ(prompt_.messages[0], "ディレクトリ作成失敗！");
}

// The About box answers every command with IDOK, so the main window is
// repainted however it is closed.
TEST_F(MainWindow, AboutRunsModallyOverTheWindowWithFocusOnOk) {
  HWND w = Open();
  DialogDriver driver;
  // This step runs inside the box's own message loop, while Command below is still waiting for the
  // box to close.
  driver.Then([&] {
    // GetLastActivePopup gives w itself when it has no popup open, hence the check that follows:
    // without it the command meant for the box could go to the main window.
    HWND about = GetLastActivePopup(w);
    ASSERT_NE(about, w);
    char title[16];
    GetWindowTextA(about, title, sizeof title);
    EXPECT_STREQ(title, "QUILMO");
    EXPECT_FALSE(IsWindowEnabled(w));
    EXPECT_EQ(GetFocus(), GetDlgItem(about, IDOK));
    SendMessageA(about, WM_COMMAND, IDCANCEL, 0);  // Escape
  });
  driver.During([&] { Command(IDM_ABOUT); });
  EXPECT_TRUE(IsWindowEnabled(w));
}

TEST(AboutBox, EveryWayOutEndsWithOk) {
  struct Case {
    const char* name;
    UINT message;
    WPARAM wp;
  } cases[] = {{"OK", WM_COMMAND, IDOK},
               {"Escape", WM_COMMAND, IDCANCEL},
               {"close box", WM_SYSCOMMAND, SC_CLOSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogDriver driver;
    // The box has no owner here, so it is found by its caption. The main window has the same
    // caption, so none may be open on this thread. SC_CLOSE reaches the dialog procedure as
    // IDCANCEL, by way of WM_CLOSE.
    driver.Then([&] { PostMessageA(FindThreadDialog("QUILMO"), c.message, c.wp, 0); });
    EXPECT_EQ(driver.Run(IDD_ABOUT, AboutDialog, 0), IDOK);
  }
}

// A plain window that counts its paints, as owner of RunDialog.
int g_paints = 0;
LRESULT CALLBACK CountingOwner(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) ++g_paints;
  // The default handling marks the window as painted; without it WM_PAINT would keep coming and
  // the count would rise on its own.
  return DefWindowProcA(w, m, wp, lp);
}

TEST(RunDialog, RepaintsTheOwnerAtOnceAfterOkOnly) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = CountingOwner;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "QuilmoTestOwner";
  RegisterClassA(&wc);
  HWND owner = CreateWindowA("QuilmoTestOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300,
                             200, 200, nullptr, nullptr, wc.hInstance, nullptr);
  Settings s;
  SetDefaults(s);
  struct Case {
    int resource;
    DLGPROC procedure;
    const char* caption;
    int button;
    bool repainted;
  } cases[] = {{IDD_ABOUT, AboutDialog, "QUILMO", IDOK, true},
               {IDD_OUTPUT, OutputSettingsDialog, "出力設定", IDOK, true},
               {IDD_OUTPUT, OutputSettingsDialog, "出力設定", IDCANCEL, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.resource) + (c.button == IDOK ? " OK" : " Cancel"));
    int before = 0;
    DialogDriver driver;
    driver.Then([&] {
      HWND d = GetLastActivePopup(owner);
      EXPECT_NE(d, owner);
      EXPECT_FALSE(IsWindowEnabled(owner));
      UpdateWindow(owner);  // nothing left over from opening
      before = g_paints;
      SendMessageA(d, WM_COMMAND, c.button, 0);
    });
    driver.During([&] {
      RunDialog(c.resource, c.procedure, owner, reinterpret_cast<LPARAM>(&s));
      // Checked before another message loop can run: an owner that was only invalidated would
      // still be waiting for its WM_PAINT, so a higher count means it was painted before RunDialog
      // returned.
      EXPECT_EQ(g_paints > before, c.repainted);
    });
  }
  DestroyWindow(owner);
}

// The open and save requests, field by field; anything not set is zero.
TEST(Pickers, RequestsCarryTheirFieldsAndNothingElse) {
  char path[kPathSize] = "start.mid";
  HWND owner = reinterpret_cast<HWND>(0x1234);
  struct Case {
    const char* name;
    OPENFILENAMEA request;
    std::string filter;
    const char* title;
    DWORD flags;
    const char* defExt;
  } cases[] = {
      {"input", InputFileRequest(owner, path), std::string("*.mid\0*.mid\0", 13), "入力ファイル",
       OFN_PATHMUSTEXIST, "mid"},
      {"output", OutputFileRequest(owner, path), std::string("*.fem\0*.fem\0*.mid\0*.mid\0", 25),
       "出力ファイル", OFN_OVERWRITEPROMPT, "fem"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    OPENFILENAMEA& r = c.request;
    CompleteFileRequest(r);
    EXPECT_EQ(r.lStructSize, 76u);
    EXPECT_EQ(r.hwndOwner, owner);
    EXPECT_EQ(r.hInstance, nullptr);
    // The length is passed so that the comparison goes past the NULs inside the filter. The input
    // filter has 12 written characters plus the literal's own NUL, 13 in all; that last NUL makes
    // the pair that ends a filter list.
    EXPECT_EQ(std::string(r.lpstrFilter, c.filter.size()), c.filter);
    EXPECT_EQ(r.lpstrCustomFilter, nullptr);
    EXPECT_EQ(r.nMaxCustFilter, 0u);
    EXPECT_EQ(r.nFilterIndex, 0u);
    // This compares addresses, not text: the dialog has to write into the caller's buffer for the
    // choice to arrive there.
    EXPECT_EQ(r.lpstrFile, path);
    EXPECT_EQ(r.nMaxFile, 260u);
    EXPECT_EQ(r.lpstrFileTitle, nullptr);
    EXPECT_EQ(r.nMaxFileTitle, 0u);
    EXPECT_STREQ(r.lpstrInitialDir, ".\\");
    EXPECT_STREQ(r.lpstrTitle, c.title);
    EXPECT_EQ(r.Flags, c.flags);
    EXPECT_EQ(r.nFileOffset, 0);
    EXPECT_EQ(r.nFileExtension, 0);
    EXPECT_STREQ(r.lpstrDefExt, c.defExt);
    EXPECT_EQ(r.lCustData, 0);
    EXPECT_EQ(r.lpfnHook, nullptr);
    EXPECT_EQ(r.lpTemplateName, nullptr);
  }
}

// The real open dialog: a confirmed choice lands in the path, a cancel
// leaves the path's text alone.
TEST_F(MainWindow, InputPickerFillsThePathOnlyWhenConfirmed) {
  WriteFile(Path("chosen.mid"), "MThd");
  HWND w = Open();
  std::strcpy(app_.InputFilePath, "before.mid");
  DialogDriver cancel;
  cancel.Then([] {
    HWND picker = FindThreadDialog("入力ファイル");
    ASSERT_NE(picker, nullptr);
    PostMessageA(picker, WM_COMMAND, IDCANCEL, 0);
  });
  // Command does not return until the picker has closed, which the step brings about from inside.
  // The button is used here and the menu command below, so both routes are run.
  cancel.During([&] { Command(IDC_INPUT_FILE); });
  EXPECT_STREQ(app_.InputFilePath, "before.mid");

  std::string chosen = Path("chosen.mid");
  DialogDriver confirm;
  confirm.Then([&] {
    HWND picker = FindThreadDialog("入力ファイル");
    ASSERT_NE(picker, nullptr);
    // The file name box: cmb13 in the newer layout, edt1 in the older.
    SetDlgItemTextA(picker, 0x47C, chosen.c_str());
    // Both ids are set because only one may exist in a given layout; for a missing control the
    // call fails and changes nothing.
    SetDlgItemTextA(picker, 0x480, chosen.c_str());
    PostMessageA(picker, WM_COMMAND, IDOK, 0);
  });
  confirm.During([&] { SendMessageA(w, WM_COMMAND, IDM_INPUT_FILE, 0); });
  EXPECT_EQ(std::string(app_.InputFilePath), chosen);
}

// A picked file whose name lies outside code page 932 converts.
TEST_F(MainWindow, PickedFileNamedOutsideTheCodePageConverts) {
  const std::wstring chosen = WidePath(Path("")) + L"Caf\u00e9 \u266b.mid";
  std::string song = ExampleBytes("example.mid");
  std::ofstream(std::filesystem::path(chosen), std::ios::binary).write(song.data(), song.size());
  HWND w = Open();
  DialogDriver confirm;
  confirm.Then([&] {
    HWND picker = FindThreadDialog("入力ファイル");
    ASSERT_NE(picker, nullptr);
    SetDlgItemTextW(picker, 0x47C, chosen.c_str());
    SetDlgItemTextW(picker, 0x480, chosen.c_str());
    PostMessageA(picker, WM_COMMAND, IDOK, 0);
  });
  confirm.During([&] { SendMessageA(w, WM_COMMAND, IDM_INPUT_FILE, 0); });
  EXPECT_EQ(WidePath(app_.InputFilePath), chosen);
  std::strcpy(app_.OutputFilePath, Path("picked.fem").c_str());
  Command(IDC_EXECUTE);
  EXPECT_TRUE(prompt_.messages.empty()) << prompt_.messages[0];
  EXPECT_EQ(ReadFile(Path("picked.fem")), ExampleBytes("example.expected.fem"));
}

// Names of code page 932 are its bytes, as the ANSI API gave them; a
// character it lacks stands in as a user-defined one and comes back as
// itself; a user-defined character a name holds gets a stand-in of its own.
TEST(WidePath, ProgramBytesAndBack) {
  EXPECT_EQ(ProgramPath(L"C:\\m\\\u697d\u66f2.mid"), "C:\\m\\楽曲.mid");
  EXPECT_EQ(WidePath("C:\\m\\楽曲.mid"), L"C:\\m\\\u697d\u66f2.mid");
  for (const wchar_t* name :
       {L"Caf\u00e9 \u266b.mid", L"\U0001F3B5\u00e9.mid", L"\ue000\u00e8.mid"}) {
    std::string bytes = ProgramPath(name);
    // A plain conversion to the code page puts '?' for a character it lacks, and the name could
    // not be recovered from that.
    EXPECT_EQ(bytes.find('?'), std::string::npos);
    EXPECT_EQ(WidePath(bytes), name);
  }
  EXPECT_EQ(ProgramPath(L"Caf\u00e9"), ProgramPath(L"Caf\u00e9"));  // one stand-in each
  EXPECT_NE(ProgramPath(L"\u00e9"), ProgramPath(L"\u266b"));
}

TEST(HdropSource, GivesCountPathsAndWholeLengths) {
  HDROP drop = MakeDrop({"C:\\m\\first.mid", "C:\\m\\楽曲.mid"});
  HdropSource source(drop);
  EXPECT_EQ(source.Count(), 2u);
  char slot[kPathSize];
  EXPECT_EQ(source.Path(0, slot, kPathSize), 14u);
  EXPECT_STREQ(slot, "C:\\m\\first.mid");
  // The length is in bytes, and each kanji takes two in code page 932: 5 + 4 + 4 = 13.
  EXPECT_EQ(source.Path(1, slot, kPathSize), std::strlen("C:\\m\\楽曲.mid"));
  EXPECT_STREQ(slot, "C:\\m\\楽曲.mid");
  char small[6];
  // The whole length comes back although only 5 characters and a NUL were stored, so a caller can
  // compare 14 with its 6 bytes and see that the path was cut.
  EXPECT_EQ(source.Path(0, small, sizeof small), 14u);  // did not fit
  EXPECT_EQ(std::strlen(small), 5u);
  source.Finish();
}

}  // namespace
}  // namespace quilmo::test
