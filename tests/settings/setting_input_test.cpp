// Settings as a user types them in, called in process: each --set and
// --channels with what it stores or why it is refused, and the settings a
// run starts with from a settings file's text, with the lines to say. The
// refusals are compared as the catalogue words them, so that the test
// holds in either language.
#include "settings/setting_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/settings/temp_dir.h"

namespace quilmo::test {
namespace {

Settings Start() {
  Settings s;
  SetDefaults(s);
  ForceStartupValues(s);
  return s;
}

bool Same(const Settings& a, const Settings& b) {
  for (SettingsTable table : kAllTables) {
    for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
      if (FormatSettingValue(a, *row) != FormatSettingValue(b, *row)) return false;
    }
  }
  return true;
}

TEST(SettingInput, EachSetIsStoredAsItsRowTakesIt) {
  struct Case {
    const char* set;
    const char* section;  // the row it names
    const char* key;
    const char* stored;  // as the settings file would hold it
  };
  const Case cases[] = {
      {"Dif_tt=40", "ChgSet", "Dif_tt", "40"},
      {"chgset.DIF_TT=+7", "ChgSet", "Dif_tt", "7"},
      {"Dif_ch=16", "ChgSet", "Dif_ch", "16"},
      {"ChgSet.CH10=on", "ChgSet", "CH10", "CHECKED"},
      {"VolSet.CH03=TRUE", "VolSet", "CH03", "CHECKED"},
      {"CH_BPH=0", "VolSet", "CH_BPH", "UNCHECKED"},
      {"CH05V=200", "VolSet", "CH05V", "200"},
      {"SecName=fem", "OutSet", "SecName", ".fem"},
      {"SecName=.mid", "OutSet", "SecName", ".mid"},
      {"TopName=AB-_1", "OutSet", "TopName", "AB-_1"},
      {"TopName=", "OutSet", "TopName", ""},
      {"OutDir=abcdefghijklmno", "OutSet", "OutDir", "abcdefghijklmno"},
      {"EndTime=16383", "OutSet", "EndTime", "16383"},
      {"MainSet.Xpos=-2147483648", "MainSet", "Xpos", "-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    Settings s = Start();
    std::string error;
    const SettingRow* named = nullptr;
    ASSERT_TRUE(ApplySet(s, c.set, error, &named)) << error;
    EXPECT_EQ(error, "");
    const SettingRow* row = FindSetting(c.section, c.key);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(named, row);
    EXPECT_EQ(FormatSettingValue(s, *row), c.stored);
  }
  // The sort order is one group of radio buttons.
  Settings s = Start();
  std::string error;
  ASSERT_TRUE(ApplySet(s, "OutSet.SortDwn=yes", error));
  EXPECT_EQ(s.SortDwn, 1);
  EXPECT_EQ(s.SortUp, 0);
  EXPECT_EQ(s.SortNul, 0);
  // Unchecking one leaves the others as they are.
  ASSERT_TRUE(ApplySet(s, "SortUp=no", error));
  EXPECT_EQ(s.SortDwn, 1);
}

TEST(SettingInput, ARefusedSetSaysWhyAndChangesNothing) {
  const std::string takesMs = Takes(*FindSetting("ChgSet", "Dif_tt"));
  const std::string takesPercent = Takes(*FindSetting("VolSet", "CH05V"));
  struct Case {
    const char* set;
    std::string error;
  };
  const Case cases[] = {
      {"Dif_tt", Say(MsgId::SetSyntax, "Dif_tt")},
      {"CH01=1", Say(MsgId::SetKeyInSections, "CH01", "ChgSet.CH01, VolSet.CH01")},
      {"Foo.CH01=1", Say(MsgId::NoSection, "Foo", "ChgSet.CH01, VolSet.CH01")},
      {"Outsat.Bogus=1", Say(MsgId::NoSection, "Outsat", "OutSet")},
      {"ChgSet.Dif_tx=3",
       Say(MsgId::NoSetting, "ChgSet.Dif_tx", "ChgSet.Dif_tt, ChgSet.Dif_max, ChgSet.Dif_ch")},
      // Nothing near: the keys of the section, else the sections.
      {"OutSet.Zzzzzzzzzzzzzzz=3",
       Say(MsgId::NoSetting, "OutSet.Zzzzzzzzzzzzzzz",
           "TopName, SecName, OutDir, SortNul, SortUp, SortDwn, EndTime")},
      {"Zzzzzzzzzzzzzzz=3",
       Say(MsgId::NoSetting, "Zzzzzzzzzzzzzzz", "OutSet, ChgSet, VolSet, MainSet")},
      {"Dif_tt=x", Say(MsgId::SetNumber, "ChgSet.Dif_tt", takesMs.c_str(), "x")},
      {"Dif_tt=4 0", Say(MsgId::SetNumber, "ChgSet.Dif_tt", takesMs.c_str(), "4 0")},
      {"Dif_tt=1024", Say(MsgId::SetRange, "ChgSet.Dif_tt", takesMs.c_str(), "1024")},
      {"Dif_tt=-1", Say(MsgId::SetRange, "ChgSet.Dif_tt", takesMs.c_str(), "-1")},
      {"Dif_ch=0", Say(MsgId::SetRange, "ChgSet.Dif_ch", "1..16", "0")},
      {"CH05V=300", Say(MsgId::SetRange, "VolSet.CH05V", takesPercent.c_str(), "300")},
      {"ChgSet.CH05=maybe", Say(MsgId::SetCheckBox, "ChgSet.CH05", "maybe")},
      {"MainSet.Xpos=abc",
       Say(MsgId::SetNumber, "MainSet.Xpos", Say(MsgId::TakesInteger32).c_str(), "abc")},
      {"SecName=abcdefghijklmnop",
       Say(MsgId::SetTextLong, "OutSet.SecName", 15, ".abcdefghijklmnop", size_t{17})},
      {"TopName=ABC", Say(MsgId::SetTopName, "OutSet.TopName", Text(MsgId::TopNameShape), "ABC")},
      {"TopName=ABCD", Say(MsgId::SetTopName, "OutSet.TopName", Text(MsgId::TopNameShape), "ABCD")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    Settings s = Start();
    const Settings before = s;
    std::string error;
    const SettingRow* named = nullptr;
    EXPECT_FALSE(ApplySet(s, c.set, error, &named));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(named, nullptr);
    EXPECT_TRUE(Same(s, before));
  }
  EXPECT_EQ(takesMs, "0..1023 ms");
  EXPECT_EQ(takesPercent, "0..200 %");
  EXPECT_EQ(Takes(*FindSetting("OutSet", "SortUp")), "CHECKED | UNCHECKED");
  EXPECT_EQ(Takes(*FindSetting("OutSet", "OutDir")), Say(MsgId::TakesText, 15));
  EXPECT_EQ(Takes(*FindSetting("OutSet", "TopName")), Say(MsgId::TakesTopName));
}

TEST(SettingInput, ChannelsListedOnEveryOtherOff) {
  struct Case {
    const char* list;
    const char* on;  // "1" per channel 1..16, empty for a refused list
  };
  const Case cases[] = {
      {"1,2,5-8", "1100111100000000"},
      {"10", "0000000001000000"},
      {"16,1", "1000000000000001"},
      {"1-16", "1111111111111111"},
      {"3-3", "0010000000000000"},
      {"", ""},
      {"0", ""},
      {"17", ""},
      {"8-5", ""},
      {"1,,2", ""},
      {"1,", ""},
      {" 1", ""},
      {"1-", ""},
      {"01,016", "1000000000000001"},
      {"1000", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    Settings s = Start();
    const Settings before = s;
    std::string error;
    const bool taken = ApplyChannels(s, c.list, error);
    if (c.on[0] == '\0') {
      EXPECT_FALSE(taken);
      EXPECT_EQ(error, Say(MsgId::ChannelsTakes, 16, c.list));
      EXPECT_TRUE(Same(s, before));
      continue;
    }
    ASSERT_TRUE(taken) << error;
    std::string on;
    for (int n = 0; n < kChannelCount; ++n) on += s.ChgSetCH[n] != 0 ? '1' : '0';
    EXPECT_EQ(on, c.on);
    // The volume dialog's boxes are another setting.
    EXPECT_TRUE(std::memcmp(s.VolSetCH, before.VolSetCH, sizeof s.VolSetCH) == 0);
  }
}

// --channels come before every --set, whatever their order on the line,
// and the first refusal stops the input.
TEST(SettingInput, ChannelsFirstThenEachSetInOrder) {
  Settings s = Start();
  std::string error;
  SettingInput input;
  input.sets = {"ChgSet.CH10=on", "Dif_tt=40", "Dif_tt=50"};
  input.channels = {"1-3"};
  ASSERT_TRUE(ApplyInput(s, input, error)) << error;
  EXPECT_EQ(s.ChgSetCH[0], 1);
  EXPECT_EQ(s.ChgSetCH[3], 0);
  EXPECT_EQ(s.ChgSetCH[9], 1);
  EXPECT_EQ(s.Dif_tt, 50);

  input.sets = {"Dif_tt=60", "Dif_tt=abc", "Dif_del=70"};
  EXPECT_FALSE(ApplyInput(s, input, error));
  EXPECT_EQ(s.Dif_tt, 60);
  EXPECT_EQ(s.Dif_del, 30);
  EXPECT_NE(error.find("Dif_tt"), std::string::npos);
}

class RunSettings : public TempDirTest {
 protected:
  BuiltSettings Build(const std::string& text, SettingInput input, bool* taken = nullptr) {
    path_ = Path("quilmo.ini");
    WriteFile(path_, text);
    BuiltSettings built;
    const bool ok = BuildRunSettings(path_, input, built);
    if (taken != nullptr) *taken = ok;
    return built;
  }
  std::string path_;
};

// A settings file read as the Windows program reads it: each value a --set
// would refuse is taken its way and named once, with the value used (and
// what the conversion makes of a number it wraps).
TEST_F(RunSettings, OddValuesOfTheFileAreReadAndSaid) {
  const std::string text =
      "[OutSet]\r\nSortDwn=CHECKED\r\nEndTime=-4\r\n"
      "[ChgSet]\r\nDif_tt=abc\r\nDif_ch=99\r\nCH03=yes\r\nCH10=CHECKED\r\nDif_max=9000\r\n"
      "[MainSet]\r\nXpos=zz\r\n";
  BuiltSettings built = Build(text, SettingInput());
  EXPECT_EQ(built.state, ProfileState::Read);
  EXPECT_EQ(built.error, "");
  const std::string p = path_ + ": ";
  const std::string ms1023 = Takes(*FindSetting("ChgSet", "Dif_tt"));
  const std::vector<std::string> want = {
      p + Say(MsgId::OddCheckBox, "ChgSet.CH03=yes", "UNCHECKED"),
      p + Say(MsgId::OddNumber, "ChgSet.Dif_tt=abc", ms1023.c_str(), "0"),
      p + Say(MsgId::OddRange, "ChgSet.Dif_max=9000", "0..8191 ms",
              Say(MsgId::OddWrapped, "9000", 808LL).c_str()),
      p + Say(MsgId::OddRange, "ChgSet.Dif_ch=99", "1..16",
              Say(MsgId::OddWrapped, "99", 3LL).c_str()),
      p + Say(MsgId::OddRange, "OutSet.EndTime=-4", "0..16383 ms",
              Say(MsgId::OddWrapped, "-4", 16380LL).c_str()),
      p + Say(MsgId::OddNumber, "MainSet.Xpos=zz", Say(MsgId::TakesInteger32).c_str(), "0"),
  };
  EXPECT_EQ(built.lines, want);
  EXPECT_EQ(built.run.Dif_ch, 99);
  EXPECT_EQ(built.run.ChgSetCH[2], 0);
  // The forced values: what the file holds stays in held, and each
  // override it loses is a line.
  EXPECT_EQ(built.held.ChgSetCH[9], 1);
  EXPECT_EQ(built.held.SortDwn, 1);
  EXPECT_EQ(built.run.ChgSetCH[9], 0);
  EXPECT_EQ(built.run.SortDwn, 0);
  EXPECT_EQ(built.run.SortUp, 1);
  const std::vector<std::string> overrides = {
      p + Say(MsgId::HeldChannel10),
      p + Say(MsgId::HeldSortOrder, "OutSet.SortDwn", "OutSet.SortDwn")};
  EXPECT_EQ(HeldOverrides(built.held, built.run, path_), overrides);
}

TEST_F(RunSettings, TheInputComesAfterTheFileAndTheForcedValues) {
  SettingInput input;
  input.channels = {"9-10"};
  input.sets = {"OutSet.SortDwn=on", "Dif_tt=40"};
  bool taken = false;
  BuiltSettings built = Build(
      "[ChgSet]\nDif_tt=12\nDif_del=13\nCH01=CHECKED\n[OutSet]\nSortDwn=CHECKED\n", input, &taken);
  ASSERT_TRUE(taken) << built.error;
  EXPECT_TRUE(built.lines.empty());
  EXPECT_EQ(built.run.Dif_tt, 40);
  EXPECT_EQ(built.run.Dif_del, 13);
  EXPECT_EQ(built.run.ChgSetCH[0], 0);
  EXPECT_EQ(built.run.ChgSetCH[9], 1);
  EXPECT_EQ(built.run.SortDwn, 1);
  EXPECT_EQ(built.run.SortUp, 0);
  EXPECT_EQ(built.held.Dif_tt, 12);
  EXPECT_TRUE(HeldOverrides(built.held, built.run, path_).empty());

  // A refused --set is the error, the file's lines said all the same.
  input.sets = {"Dif_tt=2000"};
  built = Build("[ChgSet]\nDif_vol=x\n", input, &taken);
  EXPECT_FALSE(taken);
  EXPECT_EQ(built.error, Say(MsgId::SetRange, "ChgSet.Dif_tt", "0..1023 ms", "2000"));
  ASSERT_EQ(built.lines.size(), 1u);
  EXPECT_NE(built.lines[0].find("ChgSet.Dif_vol=x"), std::string::npos);
}

TEST_F(RunSettings, AMissingFileStartsFromTheDefaults) {
  BuiltSettings built;
  ASSERT_TRUE(BuildRunSettings(Path("none.ini"), SettingInput(), built));
  EXPECT_EQ(built.state, ProfileState::Missing);
  EXPECT_TRUE(built.lines.empty());
  EXPECT_TRUE(Same(built.run, Start()));
}

#ifndef _WIN32
// POSIX reads no UTF-16 (the Windows system's profile functions do).
TEST_F(RunSettings, AFileThatIsNotReadIsSaid) {
  BuiltSettings built = Build(std::string("\xFF\xFE[\0C\0", 6), SettingInput());
  EXPECT_EQ(built.state, ProfileState::Utf16);
  EXPECT_EQ(built.lines, std::vector<std::string>{path_ + ": " + Say(MsgId::IniUtf16)});
  EXPECT_TRUE(Same(built.run, Start()));
}
#endif

}  // namespace
}  // namespace quilmo::test
