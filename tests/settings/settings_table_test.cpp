// The four tables themselves, and the text forms of the values: how a value
// read from the settings file (or given on the command line) becomes the
// variable, and what a save writes.
#include "settings/settings_table.h"
#include "settings/setting_rules.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quilmo::test {
namespace {

// Compares the settings tables with rows written out by hand, then sends values through them in
// both directions. A row is the link throughout: its section and key select it, its offset says
// which member of Settings it reaches, and its kind decides how text is parsed and formatted. The
// table tests pin row order first, and later tests index rows by number on the strength of that.
// Each test builds its own Settings, and those that look at starting values call SetDefaults
// first.
struct Expected {
  SettingKind kind;
  int32_t control;
  std::string section;
  std::string key;
};

// Channel numbers are padded to two digits, so Ch(3) gives CH03 and Ch(16, "V") gives CH16V. The
// buffer leaves room for a tail of three characters after a two-digit number; snprintf would cut a
// longer one.
std::string Ch(int n, const char* tail = "") {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "CH%02d%s", n, tail);
  return buffer;
}

// Copies rows up to, but not including, the End row, which is the only mark of a table's length.
// Section and key become std::string here, so they must not be null in any row before End.
std::vector<Expected> Rows(SettingsTable table) {
  std::vector<Expected> rows;
  for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
    rows.push_back({row->kind, row->control, row->section, row->key});
  }
  return rows;
}

void ExpectRows(SettingsTable table, const std::vector<Expected>& want) {
  std::vector<Expected> got = Rows(table);
  // A fatal check, because the loop below indexes both lists with one counter and the terminator
  // is then looked up at want.size().
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1) + " " + want[i].section + "." + want[i].key);
    EXPECT_EQ(got[i].kind, want[i].kind);
    EXPECT_EQ(got[i].control, want[i].control);
    EXPECT_EQ(got[i].section, want[i].section);
    EXPECT_EQ(got[i].key, want[i].key);
  }
  // With the sizes equal, this index is the End row itself. Its other fields must be zero or null
  // as well.
  const SettingRow& end = table[want.size()];
  EXPECT_EQ(end.kind, SettingKind::End);
  EXPECT_EQ(end.offset, 0u);
  EXPECT_EQ(end.control, 0);
  EXPECT_EQ(end.section, nullptr);
  EXPECT_EQ(end.key, nullptr);
}

const SettingKind I = SettingKind::Integer, T = SettingKind::Text, C = SettingKind::Check;

TEST(SettingsTables, RowsInOrderWithKindControlSectionAndKey) {
  ExpectRows(OutputTable, {{T, 1016, "OutSet", "TopName"},
                           {T, 1001, "OutSet", "SecName"},
                           {T, 1014, "OutSet", "OutDir"},
                           {C, 1093, "OutSet", "SortNul"},
                           {C, 1095, "OutSet", "SortUp"},
                           {C, 1094, "OutSet", "SortDwn"}});

  std::vector<Expected> conversion;
  // CH01 has control 1002 and the rest follow 1016 + n, from 1018 for CH02 to 1032 for CH16. The
  // formula would give CH01 the number 1017, which belongs to Dif_ch.
  for (int n = 1; n <= 16; ++n)
    conversion.push_back({C, n == 1 ? 1002 : 1016 + n, "ChgSet", Ch(n)});
  conversion.insert(conversion.end(), {{C, 1090, "ChgSet", "EndT_F"},
                                       {I, 1008, "ChgSet", "Dif_tt"},
                                       {I, 1009, "ChgSet", "Dif_del"},
                                       {I, 1011, "ChgSet", "Dif_max"},
                                       {I, 1013, "ChgSet", "Dif_min"},
                                       {I, 1015, "ChgSet", "Dif_vol"},
                                       {I, 1017, "ChgSet", "Dif_ch"},
                                       {I, 1033, "OutSet", "EndTime"}});
  ExpectRows(ConversionTable, conversion);

  // Controls come in steps of three: CH01 is 1036, CH03 is 1042 and CH16 is 1081. CH02 breaks the
  // step with 1038 instead of 1039, and its volume field, one higher, takes 1039.
  auto box = [](int n) { return n == 1 ? 1036 : n == 2 ? 1038 : 1033 + 3 * n; };
  std::vector<Expected> volume;
  for (int n = 1; n <= 16; ++n) volume.push_back({C, box(n), "VolSet", Ch(n)});
  volume.push_back({C, 1084, "VolSet", "CH_FM"});
  // These rows start at index 17, after sixteen channel checks and CH_FM, so channel n's volume is
  // row 17 + n - 1. Later tests rely on that.
  for (int n = 1; n <= 16; ++n) volume.push_back({I, box(n) + 1, "VolSet", Ch(n, "V")});
  volume.insert(
      volume.end(),
      {{I, 1085, "VolSet", "CH_VM"}, {C, 1087, "VolSet", "CH_BPH"}, {C, 1088, "VolSet", "CH_MUL"}});
  ExpectRows(VolumeTable, volume);

  // Control 0 marks a value that no dialog shows, which is why the uniqueness test below skips it.
  ExpectRows(WindowTable, {{I, 0, "MainSet", "Xpos"}, {I, 0, "MainSet", "Ypos"}});

  EXPECT_EQ(kAllTables[0], OutputTable);
  EXPECT_EQ(kAllTables[1], ConversionTable);
  EXPECT_EQ(kAllTables[2], VolumeTable);
  EXPECT_EQ(kAllTables[3], WindowTable);
}

TEST(SettingsTables, EveryVariableOnceEverySectionKeyOnceEveryControlOncePerDialog) {
  std::set<std::pair<std::string, std::string>> names;
  std::set<size_t> offsets;
  size_t rows = 0;
  for (SettingsTable table : kAllTables) {
    // Declared inside the loop, so two tables may use the same control number; names and offsets
    // are collected across all four tables.
    std::set<int32_t> controls;
    for (const SettingRow* row = table; row->kind != SettingKind::End; ++row, ++rows) {
      SCOPED_TRACE(std::string(row->section) + "." + row->key);
      std::string section = row->section, key = row->key;
      for (char& c : section) c = static_cast<char>(std::tolower(c));
      for (char& c : key) c = static_cast<char>(std::tolower(c));
      EXPECT_TRUE(names.insert({section, key}).second);  // the file ignores letter case
      EXPECT_TRUE(offsets.insert(row->offset).second);
      if (row->control != 0) {
        EXPECT_TRUE(controls.insert(row->control).second);
      }
      // A text occupies its maximum length plus the terminating zero, and the other kinds one
      // int32_t. The whole value, not just its first byte, has to lie within Settings.
      size_t size = row->kind == SettingKind::Text ? kSettingTextMax + 1 : sizeof(int32_t);
      EXPECT_LE(row->offset + size, sizeof(Settings));
    }
  }
  // Conversion has 16 channels and 8 others; volume has 16 checks, CH_FM, 16 volumes and 3 more.
  EXPECT_EQ(rows, 6u + 24u + 36u + 2u);

  // The rows reach the variables they are named after.
  Settings s;
  EXPECT_EQ(TextOf(s, OutputTable[2]), s.OutDir);
  // Addresses are compared, not values, so the result does not depend on what s holds. Row 9 is
  // CH10, element 9 of the array.
  EXPECT_EQ(&IntegerOf(s, ConversionTable[9]), &s.ChgSetCH[9]);
  EXPECT_EQ(&IntegerOf(s, ConversionTable[23]), &s.EndTime);
  EXPECT_EQ(&IntegerOf(s, VolumeTable[9]), &s.VolSetCH[9]);
  EXPECT_EQ(&IntegerOf(s, VolumeTable[17 + 15]), &s.CHV[15]);
  EXPECT_EQ(&IntegerOf(s, WindowTable[0]), &s.Xpos);
}

TEST(SettingText, ParsedByKindAsTheSettingsFileIsRead) {
  struct Case {
    const char* section;
    const char* key;
    const char* text;
    std::string expected;  // FormatSettingValue afterwards
  };
  // Integers skip leading blanks, stop at the first character that does not fit and saturate at
  // the int32_t limits; a sign parted from its digits gives 0. A check is on only for the exact
  // word CHECKED, in capitals and without blanks. The 18-letter text keeps its first 15.
  const Case cases[] = {
      {"ChgSet", "Dif_tt", "40", "40"},
      {"ChgSet", "Dif_tt", "  -12ms", "-12"},
      {"ChgSet", "Dif_tt", "+7", "7"},
      {"ChgSet", "Dif_tt", "abc", "0"},
      {"ChgSet", "Dif_tt", "", "0"},
      {"ChgSet", "Dif_tt", "- 5", "0"},
      {"ChgSet", "Dif_max", "4000.5", "4000"},
      {"ChgSet", "Dif_ch", "17", "17"},  // no range is applied here
      {"ChgSet", "Dif_vol", "99999999999", "2147483647"},
      {"ChgSet", "Dif_vol", "-99999999999", "-2147483648"},
      {"MainSet", "Ypos", "-2147483648", "-2147483648"},
      {"ChgSet", "CH05", "CHECKED", "CHECKED"},
      {"ChgSet", "CH05", "checked", "UNCHECKED"},
      {"ChgSet", "CH05", "1", "UNCHECKED"},
      {"ChgSet", "CH05", " CHECKED", "UNCHECKED"},
      {"ChgSet", "CH05", "", "UNCHECKED"},
      {"OutSet", "TopName", "ABCDEFGHIJKLMNOPQR", "ABCDEFGHIJKLMNO"},
      {"OutSet", "SecName", "fem", "fem"},  // no dot is put in front here
      {"OutSet", "OutDir", "\xE6\x9B\xB2", "\xE6\x9B\xB2"},
      {"OutSet", "OutDir", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "." + c.key + "=" + c.text);
    Settings s;
    // Every case starts from defaults again, so no value carries over from the case before.
    SetDefaults(s);
    ASSERT_TRUE(SetSettingFromText(s, c.section, c.key, c.text));
    const SettingRow* row = FindSetting(c.section, c.key);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(FormatSettingValue(s, *row), c.expected);
  }
}

TEST(SettingText, SectionTellsTheTwoChannelSetsApart) {
  Settings s;
  SetDefaults(s);
  // Lookup ignores letter case in both names. ch03 is element 2, and the same key under VOLSET
  // must reach the other array.
  EXPECT_TRUE(SetSettingFromText(s, "chgset", "ch03", "UNCHECKED"));
  EXPECT_TRUE(SetSettingFromText(s, "VOLSET", "Ch03", "CHECKED"));
  EXPECT_EQ(s.ChgSetCH[2], 0);
  EXPECT_EQ(s.VolSetCH[2], 1);
  EXPECT_EQ(s.ChgSetCH[3], 1);

  EXPECT_TRUE(SetSettingFromText(s, "OutSet", "EndTime", "250"));
  EXPECT_EQ(s.EndTime, 250);
  // Unknown pairs, including EndTime under the section it is not stored in.
  for (auto [section, key] :
       {std::pair{"ChgSet", "EndTime"}, std::pair{"ChgSet", "CH17"}, std::pair{"ChgSet", "CH01V"},
        std::pair{"Other", "TopName"}, std::pair{"", ""}}) {
    SCOPED_TRACE(std::string(section) + "." + key);
    // A refused pair must also leave the variables alone: had ChgSet.EndTime been accepted, the
    // 250 checked below would have become 1.
    EXPECT_FALSE(SetSettingFromText(s, section, key, "1"));
  }
  EXPECT_EQ(s.EndTime, 250);
}

TEST(SettingText, FlagsOtherThanZeroOrOneStillWriteAsChecked) {
  Settings s;
  s.CH_FM = -4;
  // Row 16 is CH_FM, right after the sixteen channels. Any nonzero flag is written as CHECKED, so
  // -4 would be read back as 1.
  EXPECT_EQ(FormatSettingValue(s, VolumeTable[16]), "CHECKED");
  s.CH_FM = 0;
  EXPECT_EQ(FormatSettingValue(s, VolumeTable[16]), "UNCHECKED");
}

}  // namespace
}  // namespace quilmo::test

namespace quilmo::test {
namespace {

// Every row carries its facts: a label and a description in both
// languages, the dialog's own text exactly for the rows a dialog shows, a
// range that holds its default, and the channel's number in the texts of a
// channel's row.
TEST(SettingDescriptions, EveryRowHasItsLabelRangeAndDefault) {
  // Left without SetDefaults on purpose, as the reference for rows flagged kSettingKept, whose
  // values SetDefaults must not change.
  Settings fresh;
  Settings start;
  SetDefaults(start);
  for (SettingsTable table : kAllTables) {
    for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
      SCOPED_TRACE(std::string(row->section) + "." + row->key);
      EXPECT_STRNE(Text(row->label, Language::English), "");
      EXPECT_STRNE(Text(row->what, Language::English), "");
      EXPECT_STRNE(Text(row->what, Language::Japanese), "");
      // A dialog label exactly for the rows a dialog shows.
      EXPECT_EQ(!DialogLabel(*row).empty(), row->control != 0);
      if (row->kind == SettingKind::Integer) {
        EXPECT_LE(row->min, row->max);
        // Parsing applies no range, so this is where a default outside its own row's limits would
        // show up.
        EXPECT_GE(IntegerOf(start, *row), row->min);
        EXPECT_LE(IntegerOf(start, *row), row->max);
      } else if (row->kind == SettingKind::Text) {
        // For a text row max is a length, not a value, and may not exceed what the variable can
        // hold.
        EXPECT_GT(row->max, 0);
        EXPECT_LE(row->max, static_cast<int32_t>(kSettingTextMax));
        EXPECT_STREQ(TextOf(start, *row), "");
      } else {
        EXPECT_TRUE(IntegerOf(start, *row) == 0 || IntegerOf(start, *row) == 1);
      }
      // The rows SetDefaults leaves keep what a fresh Settings holds.
      if ((row->flags & kSettingKept) != 0) {
        EXPECT_EQ(IntegerOf(start, *row), IntegerOf(fresh, *row));
      } else if (row->kind != SettingKind::Text) {
        EXPECT_EQ(IntegerOf(start, *row), row->initial);
      }
      // A channel's row is the channel its key names, in its texts too.
      const std::string key = row->key;
      // The digit test keeps out CH_FM, CH_VM, CH_BPH and CH_MUL, which belong to no single
      // channel and must have channel 0. The size test comes first so that key[2] and the two
      // digits taken below exist.
      const bool channelKey = key.size() >= 4 && key.compare(0, 2, "CH") == 0 &&
                              std::isdigit(static_cast<unsigned char>(key[2])) != 0;
      EXPECT_EQ(row->channel != 0, channelKey);
      if (channelKey) {
        const std::string nn = key.substr(2, 2);
        EXPECT_EQ(row->channel, std::stoi(nn));
        const std::string what = SettingWhat(*row);
        // The number is looked for with its leading zero: CH09V needs "09" in its description, and
        // a bare 9 would not do.
        EXPECT_NE(what.find(nn), std::string::npos) << what;
      }
    }
  }
  // The dialogs' own texts, whatever the run's language.
  EXPECT_EQ(DialogLabel(ConversionTable[6]), "CH選択: CH7");
  EXPECT_EQ(DialogLabel(VolumeTable[17 + 8]), "音量設定: CH09 %");
  EXPECT_EQ(DialogLabel(OutputTable[0]), "出力ファイル名先頭追加");
  EXPECT_EQ(DialogLabel(WindowTable[0]), "");
}

TEST(SettingDescriptions, SectionsInTheOrderTheyFirstOccur) {
  // OutSet is listed once although it returns at the end of the conversion table, where EndTime is
  // stored.
  EXPECT_EQ(SettingSections(), (std::vector<std::string>{"OutSet", "ChgSet", "VolSet", "MainSet"}));
}

TEST(SettingDescriptions, TopNameRuleOfTheOutputDialog) {
  // A name is either empty or exactly five characters, made of letters, digits, hyphen or
  // underscore, with a digit last.
  for (const char* good : {"", "ABCD1", "AB_-0", "----9", "abcd1"}) {
    EXPECT_TRUE(TopNameAccepted(good)) << good;
  }
  // Each entry breaks one part of the rule: no final digit, four characters, six characters, a
  // dot, a blank, and bytes above 0x7F. The last literal is split because \xa01 would be read as a
  // single escape; joined, it is five bytes ending in a digit, so only the high bytes can refuse
  // it.
  for (const char* bad : {"ABCDE", "ABC1", "ABCDE1", "AB.D1", "AB D1",
                          "AB\x82\xa0"
                          "1"}) {
    EXPECT_FALSE(TopNameAccepted(bad)) << bad;
  }
}

}  // namespace
}  // namespace quilmo::test
