// The three settings dialogs, run modally from their real templates and
// driven through their controls as a user would.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <string>

#include "settings/setting_rules.h"
#include "settings/settings_dialogs_win32.h"
#include "settings/settings_rc.h"
#include "tests/win32/dialog_driver.h"

namespace quilmo::test {
namespace {

// Runs each settings dialog modally on a Settings object owned by the fixture, then checks what
// the dialog showed and what it left behind. A modal run blocks its caller, so a test first queues
// steps on a DialogDriver with Then, and Run executes them while the dialog is open and returns
// its result. The shared state is s_: SetUp refills it before each test, its address goes in as
// the dialog parameter, and the expectations after Run read it back. Two plain tests check the
// name rules without opening a window.
class SettingsDialog : public testing::Test {
 protected:
  void SetUp() override {
    SetDefaults(s_);
    ForceStartupValues(s_);
    // The volume template names the up-down class, and a dialog cannot be created while a class it
    // names is unregistered. This therefore has to come before any Run.
    RegisterUpDownClass();
  }
  // The dialog procedures get the address, not a copy, so their changes show up in s_ as soon as
  // they are made.
  LPARAM settings() { return reinterpret_cast<LPARAM>(&s_); }
  Settings s_;
};

// These three look the window up afresh by caption on each call. The result is null when no such
// dialog is open, which one test uses to prove that the volume dialog has closed.
HWND Output() { return FindThreadDialog("出力設定"); }
HWND Conversion() { return FindThreadDialog("変換設定"); }
HWND Volume() { return FindThreadDialog("音量設定"); }

// Output settings dialog 104.

TEST_F(SettingsDialog, OutputShowsTheSettingsAndOffersBothExtensions) {
  // These differ from the starting values, so the dialog passes only if it loads its controls from
  // the variables. The sort flags are left alone and show the default, which is upwards.
  std::strcpy(s_.TopName, "AB123");
  std::strcpy(s_.SecName, ".fem");
  std::strcpy(s_.OutDir, "out");
  DialogDriver driver;
  driver.Then([] {
    HWND d = Output();
    // A failed ASSERT leaves only this lambda, not the test around it.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ControlText(d, IDC_TOPNAME), "AB123");
    EXPECT_EQ(ControlText(d, IDC_SECNAME), ".fem");
    EXPECT_EQ(ControlText(d, IDC_OUTDIR), "out");
    EXPECT_FALSE(IsChecked(d, IDC_SORT_NUL));
    EXPECT_TRUE(IsChecked(d, IDC_SORT_UP));
    EXPECT_FALSE(IsChecked(d, IDC_SORT_DWN));
    EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_TOPNAME));
    HWND combo = GetDlgItem(d, IDC_SECNAME);
    ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 2);
    char item[16];
    SendMessageA(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, ".mid");
    SendMessageA(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, ".fem");
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(driver.Run(IDD_OUTPUT, OutputSettingsDialog, settings()), IDCANCEL);
}

TEST_F(SettingsDialog, OutputOkReadsEveryControl) {
  DialogDriver driver;
  driver.Then([] {
    HWND d = Output();
    SetControlText(d, IDC_TOPNAME, "QX_-7");
    SetControlText(d, IDC_SECNAME, "fem");
    // Fifteen characters are kept, because the setting's buffer also has to hold the terminating
    // null; P to T are cut off.
    SetControlText(d, IDC_OUTDIR, "ABCDEFGHIJKLMNOPQRST");  // 20 bytes
    Click(d, IDC_SORT_DWN);                                 // one radio group: the others go off
    Click(d, IDOK);
  });
  EXPECT_EQ(driver.Run(IDD_OUTPUT, OutputSettingsDialog, settings()), IDOK);
  EXPECT_STREQ(s_.TopName, "QX_-7");
  EXPECT_STREQ(s_.SecName, ".fem");
  EXPECT_STREQ(s_.OutDir, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(s_.SortNul, 0);
  EXPECT_EQ(s_.SortUp, 0);
  EXPECT_EQ(s_.SortDwn, 1);
  EXPECT_TRUE(driver.boxes().empty());
}

// The dot depends on the first character alone: "a.b" already contains one and still becomes
// ".a.b", while ".mid" stays as it is and an empty text stays empty.
TEST_F(SettingsDialog, OutputSecNameGetsItsDot) {
  struct Case {
    const char* typed;
    int pick;  // list index picked instead of typing, or -1
    const char* stored;
  } cases[] = {
      {"fem", -1, ".fem"}, {".mid", -1, ".mid"}, {"", -1, ""},
      {"a.b", -1, ".a.b"}, {nullptr, 1, ".fem"}, {nullptr, 0, ".mid"},
  };
  // All cases share s_, so each run starts from what the previous one stored. The empty case
  // follows ".mid" and thereby proves that the old text is really overwritten.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed != nullptr ? c.typed : "picked from the list");
    DialogDriver driver;
    driver.Then([&] {
      HWND d = Output();
      if (c.pick >= 0) {
        // Selecting by message sends no selection notification to the dialog, so the choice has to
        // be picked up when OK reads the control.
        SendDlgItemMessageA(d, IDC_SECNAME, CB_SETCURSEL, c.pick, 0);
      } else {
        SetControlText(d, IDC_SECNAME, c.typed);
      }
      Click(d, IDOK);
    });
    EXPECT_EQ(driver.Run(IDD_OUTPUT, OutputSettingsDialog, settings()), IDOK);
    EXPECT_STREQ(s_.SecName, c.stored);
  }
}

// What the edit held stays on screen and in the other variables; only
// TopName goes back, and the dialog stays open until Cancel, which undoes
// nothing.
TEST_F(SettingsDialog, OutputRejectedTopNameKeepsTheDialogOpen) {
  std::strcpy(s_.TopName, "AB123");
  DialogDriver driver;
  // Lives outside the steps because both use it; capturing by reference works since the steps run
  // inside Run, before this function returns.
  HWND d = nullptr;
  driver
      .Then([&] {
        d = Output();
        // Five allowed characters, but the last is a letter, so only the final-digit rule can
        // reject it.
        SetControlText(d, IDC_TOPNAME, "ABCDE");
        SetControlText(d, IDC_SECNAME, "mid");
        SetControlText(d, IDC_OUTDIR, "sub");
        Click(d, IDC_SORT_NUL);
        Click(d, IDOK);  // returns once the message box is answered
      })
      .Then([&] {
        EXPECT_TRUE(IsWindowVisible(d));
        // The variable holds the old name again while the edit still shows the rejected one, so
        // the user can correct it.
        EXPECT_STREQ(s_.TopName, "AB123");
        EXPECT_EQ(ControlText(d, IDC_TOPNAME), "ABCDE");
        Click(d, IDCANCEL);
      });
  EXPECT_EQ(driver.Run(IDD_OUTPUT, OutputSettingsDialog, settings()), IDCANCEL);
  // ASSERT rather than EXPECT, as the next line indexes the first box.
  ASSERT_EQ(driver.boxes().size(), 1u);
  EXPECT_EQ(driver.boxes()[0].text, "追加文字は英数字,_,- から成る後部に数字がある5文字。");
  EXPECT_STREQ(s_.TopName, "AB123");
  EXPECT_STREQ(s_.SecName, ".mid");
  EXPECT_STREQ(s_.OutDir, "sub");
  EXPECT_EQ(s_.SortNul, 1);
  EXPECT_EQ(s_.SortUp, 0);
}

// Everything typed here is acceptable, so unchanged variables show that Cancel skipped the reading
// and not that a check refused the values. The expected values are those SetUp left.
TEST_F(SettingsDialog, OutputCancelReadsNothing) {
  DialogDriver driver;
  driver.Then([] {
    HWND d = Output();
    SetControlText(d, IDC_TOPNAME, "ZZ999");
    SetControlText(d, IDC_OUTDIR, "elsewhere");
    Click(d, IDC_SORT_DWN);
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(driver.Run(IDD_OUTPUT, OutputSettingsDialog, settings()), IDCANCEL);
  EXPECT_STREQ(s_.TopName, "");
  EXPECT_STREQ(s_.OutDir, "");
  EXPECT_EQ(s_.SortUp, 1);
  EXPECT_EQ(s_.SortDwn, 0);
}

// A non-empty name needs exactly five bytes from letters, digits, underscore and hyphen, with a
// digit last. The last case has the right length and ending but one byte outside that set. Its
// literal is split in two because the digit would otherwise be taken as part of the hex escape.
TEST(TopName, AcceptedOnlyEmptyOrFiveNameBytesEndingInADigit) {
  struct Case {
    const char* text;
    bool accepted;
  } cases[] = {
      {"", true},
      {"ABCD1", true},
      {"AB_-0", true},
      {"----9", true},
      {"abcd1", true},
      {"00000", true},
      {"ABCDE", false},
      {"ABC1", false},
      {"ABCDE1", false},
      {"AB.D1", false},
      {"AB D1", false},
      {"あAB1", false},
      {"ABC\x82"
       "1",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TopNameAccepted(c.text), c.accepted);
  }
}

TEST(SecName, FifteenBytesWithoutADotLoseTheLastToIt) {
  // The fifteen letters and the null fill the buffer, so shifting them right for the dot pushes
  // out the O.
  char name[kTextSettingSize] = "ABCDEFGHIJKLMNO";
  AddLeadingDot(name);
  EXPECT_STREQ(name, ".ABCDEFGHIJKLMN");
}

// Conversion settings dialog 103.

TEST_F(SettingsDialog, ConversionOkReadsAllRowsWithoutRangeChecks) {
  // No step touches this field, so the number must survive being shown in the edit and read back
  // on OK.
  s_.Dif_max = 4321;
  DialogDriver driver;
  driver.Then([] {
    HWND d = Conversion();
    EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_CHG_CH01));
    EXPECT_FALSE(IsChecked(d, IDC_CHG_CH10));
    EXPECT_TRUE(IsChecked(d, IDC_CHG_CH16));
    EXPECT_EQ(ControlText(d, IDC_DIF_MAX), "4321");
    SetChecked(d, IDC_CHG_CH03, false);
    SetChecked(d, IDC_CHG_CH10, true);
    SetChecked(d, IDC_ENDT_F, true);
    // A negative number is stored as typed, and text that is not a number, or no text, reads as 0.
    // Likewise 300 and 17 pass through unchanged; the volume dialog, by contrast, limits its
    // percentages.
    SetControlText(d, IDC_DIF_TT, "-5");
    SetControlText(d, IDC_DIF_DEL, "abc");
    SetControlText(d, IDC_DIF_MIN, "");
    SetControlText(d, IDC_DIF_VOL, "300");
    SetControlText(d, IDC_DIF_CH, "17");
    SetControlText(d, IDC_ENDTIME, "250");
    Click(d, IDOK);
  });
  EXPECT_EQ(driver.Run(IDD_CONVERSION, ConversionSettingsDialog, settings()), IDOK);
  // Arrays count from 0 and channels from 1, so channel 3 is index 2 and channel 10 is index 9.
  EXPECT_EQ(s_.ChgSetCH[2], 0);
  EXPECT_EQ(s_.ChgSetCH[9], 1);
  EXPECT_EQ(s_.ChgSetCH[0], 1);
  EXPECT_EQ(s_.EndT_F, 1);
  EXPECT_EQ(s_.Dif_tt, -5);
  EXPECT_EQ(s_.Dif_del, 0);
  EXPECT_EQ(s_.Dif_max, 4321);
  EXPECT_EQ(s_.Dif_min, 0);
  EXPECT_EQ(s_.Dif_vol, 300);
  EXPECT_EQ(s_.Dif_ch, 17);
  EXPECT_EQ(s_.EndTime, 250);
}

// Restore puts the channel selection back at once and shows the variables
// again, dropping whatever was typed; Cancel keeps the restored selection.
TEST_F(SettingsDialog, ConversionRestoreResetsOnlyTheChannels) {
  // Channels 2 and 10 are set opposite to their defaults, so a restore that merely redisplayed the
  // variables would be caught. The end flag is set to show that Restore leaves other variables
  // alone.
  s_.ChgSetCH[1] = 0;
  s_.ChgSetCH[9] = 1;
  s_.EndT_F = 1;
  DialogDriver driver;
  driver.Then([] {
    HWND d = Conversion();
    // Cleared on the screen only; the variable still holds 1 when Restore is clicked.
    SetChecked(d, IDC_CHG_CH05, false);
    SetControlText(d, IDC_DIF_TT, "77");
    SetChecked(d, IDC_ENDT_F, false);
    Click(d, IDC_RESTORE);
    EXPECT_TRUE(IsChecked(d, IDC_CHG_CH02));
    EXPECT_TRUE(IsChecked(d, IDC_CHG_CH05));
    EXPECT_FALSE(IsChecked(d, IDC_CHG_CH10));
    // The 30 comes from the untouched variable, which replaces the typed 77 when the controls are
    // filled again.
    EXPECT_EQ(ControlText(d, IDC_DIF_TT), "30");
    EXPECT_TRUE(IsChecked(d, IDC_ENDT_F));
    EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_CHG_CH01));
    EXPECT_TRUE(IsWindowVisible(d));
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(driver.Run(IDD_CONVERSION, ConversionSettingsDialog, settings()), IDCANCEL);
  for (int n = 0; n < kChannelCount; ++n) {
    EXPECT_EQ(s_.ChgSetCH[n], n == 9 ? 0 : 1) << "channel " << n + 1;
  }
  EXPECT_EQ(s_.Dif_tt, 30);
  EXPECT_EQ(s_.EndT_F, 1);
}

// The volume dialog opens over the conversion dialog and changes the
// variables itself; cancelling the conversion dialog afterwards keeps them.
TEST_F(SettingsDialog, VolumeAcceptedInsideACancelledConversionStays) {
  DialogDriver driver;
  // Posting lets this step end at once. A click that waited for its handler would not return until
  // the volume dialog had closed, and the next step has to work inside that dialog.
  driver.Then([] { PostClick(Conversion(), IDC_VOLUME_SETTINGS); })
      .Then([] {
        HWND v = Volume();
        ASSERT_NE(v, nullptr);
        EXPECT_FALSE(IsWindowEnabled(Conversion()));  // modal over its owner
        SetChecked(v, IDC_VOL_CH01, true);
        // Above the limit on purpose: the 200 expected at the end shows that the inner OK applied
        // its own range rule before the outer dialog was cancelled.
        SetControlText(v, IDC_VOL_CH01V, "250");
        Click(v, IDOK);
      })
      .Then([] {
        EXPECT_EQ(Volume(), nullptr);
        Click(Conversion(), IDCANCEL);
      });
  EXPECT_EQ(driver.Run(IDD_CONVERSION, ConversionSettingsDialog, settings()), IDCANCEL);
  EXPECT_EQ(s_.VolSetCH[0], 1);
  EXPECT_EQ(s_.CHV[0], 200);
}

// Volume settings dialog 107.

TEST_F(SettingsDialog, VolumeOkHoldsPercentagesWithinZeroTo200) {
  // Out-of-range numbers move to the nearer limit, and text without a number gives 0. The 10 and
  // 175 are kept although the arrows cannot reach them: typing allows 0 to 200, the arrows only 20
  // to 150.
  struct Case {
    const char* typed;
    int32_t stored;
  } cases[] = {{"250", 200}, {"-5", 0},  {"", 0},     {"10", 10},
               {"200", 200}, {"abc", 0}, {"175", 175}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    DialogDriver driver;
    driver.Then([&] {
      HWND v = Volume();
      SetControlText(v, IDC_VOL_CH09V, c.typed);
      SetControlText(v, IDC_VOL_MASTERV, c.typed);
      Click(v, IDOK);
    });
    EXPECT_EQ(driver.Run(IDD_VOLUME, VolumeSettingsDialog, settings()), IDOK);
    EXPECT_EQ(s_.CHV[8], c.stored);
    EXPECT_EQ(s_.CH_VM, c.stored);
    // The neighbouring channel must keep its 100, which would expose a row bound to the wrong
    // index.
    EXPECT_EQ(s_.CHV[7], 100);
  }
}

TEST_F(SettingsDialog, VolumeShowsAndReadsFlagsAndSwitches) {
  // Differs from the usual 100, so the last channel's row is shown to be loaded and, at the end,
  // stored back unchanged.
  s_.CHV[15] = 55;
  DialogDriver driver;
  driver.Then([] {
    HWND v = Volume();
    EXPECT_EQ(GetFocus(), GetDlgItem(v, IDC_VOL_CH01));
    EXPECT_EQ(ControlText(v, IDC_VOL_CH16V), "55");
    EXPECT_TRUE(IsChecked(v, IDC_VOL_BPH));
    EXPECT_TRUE(IsChecked(v, IDC_VOL_MUL));
    SetChecked(v, IDC_VOL_CH16, true);
    SetChecked(v, IDC_VOL_MASTER, true);
    SetChecked(v, IDC_VOL_BPH, false);
    Click(v, IDOK);
  });
  EXPECT_EQ(driver.Run(IDD_VOLUME, VolumeSettingsDialog, settings()), IDOK);
  EXPECT_EQ(s_.VolSetCH[15], 1);
  EXPECT_EQ(s_.VolSetCH[0], 0);
  EXPECT_EQ(s_.CH_FM, 1);
  EXPECT_EQ(s_.CH_BPH, 0);
  EXPECT_EQ(s_.CH_MUL, 1);
  EXPECT_EQ(s_.CHV[15], 55);
}

TEST_F(SettingsDialog, VolumeCancelKeepsEverything) {
  DialogDriver driver;
  driver.Then([] {
    HWND v = Volume();
    // A valid percentage, so a final value of 100 can only mean that Cancel read nothing.
    SetControlText(v, IDC_VOL_CH01V, "20");
    SetChecked(v, IDC_VOL_MUL, false);
    Click(v, IDCANCEL);
  });
  EXPECT_EQ(driver.Run(IDD_VOLUME, VolumeSettingsDialog, settings()), IDCANCEL);
  EXPECT_EQ(s_.CHV[0], 100);
  EXPECT_EQ(s_.CH_MUL, 1);
}

// One arrow press on an up-down control, by the mouse in its upper or
// lower half.
void PressArrow(HWND spin, bool up) {
  RECT r;
  GetClientRect(spin, &r);
  // The upper half steps up and the lower half down. With a client height of 20, the click lands
  // at 5 or at 15, well clear of the border between them.
  LPARAM at = MAKELPARAM((r.right - r.left) / 2, up ? r.bottom / 4 : r.bottom * 3 / 4);
  SendMessageA(spin, WM_LBUTTONDOWN, MK_LBUTTON, at);
  // Releasing at once keeps this to a single step, before the control starts to repeat.
  SendMessageA(spin, WM_LBUTTONUP, 0, at);
}

TEST_F(SettingsDialog, VolumeArrowsStepByFiveWithin20To150) {
  // The two arrays run in parallel: each up-down control must belong to the edit at the same
  // index. They sample the first lines, some later channels and the master line.
  const int spins[] = {IDC_VOL_SPIN01, IDC_VOL_SPIN02, IDC_VOL_SPIN03,     IDC_VOL_SPIN08,
                       IDC_VOL_SPIN09, IDC_VOL_SPIN16, IDC_VOL_MASTER_SPIN};
  const int edits[] = {IDC_VOL_CH01V, IDC_VOL_CH02V, IDC_VOL_CH03V,  IDC_VOL_CH08V,
                       IDC_VOL_CH09V, IDC_VOL_CH16V, IDC_VOL_MASTERV};
  // A step that would pass a limit stops at it: 148 + 5 would be 153 and becomes 150, and 22 - 5
  // would be 17 and becomes 20. Starting at a limit changes nothing.
  struct Case {
    const char* before;
    bool up;
    const char* after;
  } cases[] = {{"100", true, "105"}, {"100", false, "95"}, {"148", true, "150"},
               {"150", true, "150"}, {"22", false, "20"},  {"20", false, "20"}};
  DialogDriver driver;
  driver.Then([&] {
    HWND v = Volume();
    for (size_t i = 0; i < sizeof spins / sizeof spins[0]; ++i) {
      SCOPED_TRACE("up-down " + std::to_string(spins[i]));
      HWND spin = GetDlgItem(v, spins[i]);
      // The control attaches itself to the one just before it in the template, so a reordered
      // template would fail here.
      EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(spin, UDM_GETBUDDY, 0, 0)),
                GetDlgItem(v, edits[i]));
      int low = 0, high = 0;
      SendMessageA(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                   reinterpret_cast<LPARAM>(&high));
      EXPECT_EQ(low, 20);
      EXPECT_EQ(high, 150);
      UDACCEL accel[2] = {};
      // There is room for two entries but just one is expected, so the step stays 5 however long
      // the arrow is held.
      EXPECT_EQ(SendMessageA(spin, UDM_GETACCEL, 2, reinterpret_cast<LPARAM>(accel)), 1);
      EXPECT_EQ(accel[0].nSec, 1u);
      EXPECT_EQ(accel[0].nInc, 5u);
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + (c.up ? " up" : " down"));
        // The control takes its starting point from the edit's text, so setting the text is enough
        // to prepare a case.
        SetControlText(v, edits[i], c.before);
        PressArrow(spin, c.up);
        EXPECT_EQ(ControlText(v, edits[i]), c.after);
      }
    }
    Click(v, IDCANCEL);
  });
  driver.Run(IDD_VOLUME, VolumeSettingsDialog, settings());
}

// Help with no help file at hand: nothing is reported and the dialog stays.
TEST_F(SettingsDialog, HelpWithoutTheHelpFileChangesNothing) {
  struct Case {
    int resource;
    DLGPROC procedure;
    const char* caption;
  } cases[] = {{IDD_OUTPUT, OutputSettingsDialog, "出力設定"},
               {IDD_CONVERSION, ConversionSettingsDialog, "変換設定"},
               {IDD_VOLUME, VolumeSettingsDialog, "音量設定"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    DialogDriver driver;
    // The check sits in a second step so that it runs after the help click has been handled. A
    // modal window left open over the dialog would show up there as a disabled dialog.
    driver.Then([&] { Click(FindThreadDialog(c.caption), IDC_HELP_BUTTON); }).Then([&] {
      HWND d = FindThreadDialog(c.caption);
      ASSERT_NE(d, nullptr);
      EXPECT_TRUE(IsWindowEnabled(d));
      Click(d, IDCANCEL);
    });
    EXPECT_EQ(driver.Run(c.resource, c.procedure, settings()), IDCANCEL);
    EXPECT_TRUE(driver.boxes().empty());
  }
}

}  // namespace
}  // namespace quilmo::test
