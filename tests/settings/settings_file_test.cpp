// The settings file at start-up and on exit: defaults, the forced values,
// what loading makes of the stored texts, and what a save leaves behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/profile.h"
#include "settings/settings_table.h"
#include "tests/settings/fresh_file.h"
#include "tests/settings/temp_dir.h"

namespace quilmo::test {
namespace {

// Root on POSIX writes read-only files all the same.
bool WritesAnyFile() {
#ifdef _WIN32
  return false;
#else
  return ::geteuid() == 0;
#endif
}

class SettingsFile : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ini_ = Path("quilmo.ini");
  }
  // The file's lines without CRs and blank lines: the layout both profile
  // implementations agree on.
  std::string Lines(const std::string& path) {
    std::string out, line;
    for (char c : ReadFile(path) + "\n") {
      if (c == '\r') continue;
      if (c != '\n') {
        line += c;
        continue;
      }
      if (!line.empty()) out += line + "\n";
      line.clear();
    }
    return out;
  }
  std::string ini_;
};

TEST_F(SettingsFile, StartWithoutAFileThenSaveWritesTheDefaults) {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  Settings s;
  char iniPath[kPathSize];
  InitSettings(s, iniPath);
  std::filesystem::current_path(previous);

  char cwd[kPathSize];
  std::filesystem::current_path(dir_);
  ASSERT_TRUE(CurrentDirectory(cwd, sizeof cwd));
  std::filesystem::current_path(previous);
  EXPECT_EQ(std::string(iniPath), std::string(cwd) + kPathSeparator + "quilmo.ini");
  EXPECT_FALSE(std::filesystem::exists(ini_));  // loading creates nothing
  EXPECT_EQ(s.SortUp, 1);
  EXPECT_EQ(s.ChgSetCH[9], 0);
  EXPECT_EQ(s.Xpos, 0);
  EXPECT_EQ(s.Ypos, 0);

  SaveSettings(s, iniPath);
  EXPECT_EQ(Lines(ini_), FreshFile());
}

TEST_F(SettingsFile, StoredTextsLoadByTheirKind) {
  WriteFile(ini_,
            "[OutSet]\r\n"
            "TopName=ABCDEFGHIJKLMNOPQR\r\n"
            "SecName=fem\r\n"
            "OutDir=Err!\r\n"
            "SortNul=CHECKED\r\n"
            "SortUp=UNCHECKED\r\n"
            "SortDwn=CHECKED\r\n"
            "EndTime=77\r\n"
            "[ChgSet]\r\n"
            "CH01=checked\r\n"
            "CH02=UNCHECKED\r\n"
            "CH10=CHECKED\r\n"
            "Dif_tt=abc\r\n"
            "Dif_del=\r\n"
            "Dif_max=4000.5\r\n"
            "Dif_min=Err!\r\n"
            "Dif_vol=err!\r\n"
            "Dif_ch=17\r\n"
            "EndTime=55\r\n"
            "[VolSet]\r\n"
            "CH03=CHECKED\r\n"
            "CH01V=250\r\n"
            "CH_BPH=UNCHECKED\r\n"
            "[MainSet]\r\n"
            "Xpos=120\r\n"
            "Ypos=-35\r\n");
  Settings s;
  InitSettingsFrom(s, ini_.c_str());
  EXPECT_STREQ(s.TopName, "ABCDEFGHIJKLMNO");  // 15 bytes, no dialog checks
  EXPECT_STREQ(s.SecName, "fem");
  EXPECT_STREQ(s.OutDir, "");  // "Err!" is the missing marker
  EXPECT_EQ(s.SortNul, 0);     // forced, whatever the file says
  EXPECT_EQ(s.SortUp, 1);
  EXPECT_EQ(s.SortDwn, 0);
  EXPECT_EQ(s.ChgSetCH[9], 0);
  EXPECT_EQ(s.EndTime, 77);  // from OutSet; the ChgSet key is not this setting
  EXPECT_EQ(s.ChgSetCH[0], 0);
  EXPECT_EQ(s.ChgSetCH[1], 0);
  EXPECT_EQ(s.ChgSetCH[2], 1);  // VolSet's CH03 is another flag
  EXPECT_EQ(s.Dif_tt, 0);
  EXPECT_EQ(s.Dif_del, 0);
  EXPECT_EQ(s.Dif_max, 4000);
  EXPECT_EQ(s.Dif_min, 100);
  EXPECT_EQ(s.Dif_vol, 0);  // "err!" is not the marker
  EXPECT_EQ(s.Dif_ch, 17);
  EXPECT_EQ(s.VolSetCH[2], 1);
  EXPECT_EQ(s.CHV[0], 250);  // held to 0..200 only by the dialog
  EXPECT_EQ(s.CH_BPH, 0);
  EXPECT_EQ(s.CH_MUL, 1);
  EXPECT_EQ(s.Xpos, 120);  // the top edge, as stored
  EXPECT_EQ(s.Ypos, -35);
}

TEST_F(SettingsFile, WhatASaveWritesLoadsBackTheSame) {
  Settings saved;
  SetDefaults(saved);
  int i = 0;
  for (SettingsTable table : kAllTables) {
    for (const SettingRow* row = table; row->kind != SettingKind::End; ++row, ++i) {
      if (row->kind == SettingKind::Integer) IntegerOf(saved, *row) = i * 37 - 1000;
      if (row->kind == SettingKind::Check) IntegerOf(saved, *row) = i % 2;
      if (row->kind == SettingKind::Text)
        std::snprintf(TextOf(saved, *row), 16, "T%d\xE6\x9B\xB2", i);
    }
  }
  SaveSettings(saved, ini_.c_str());
  std::string first = ReadFile(ini_);
  Settings loaded;
  SetDefaults(loaded);
  LoadSettings(loaded, ini_.c_str());
  for (SettingsTable table : kAllTables) {
    for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
      SCOPED_TRACE(std::string(row->section) + "." + row->key);
      EXPECT_EQ(FormatSettingValue(loaded, *row), FormatSettingValue(saved, *row));
    }
  }
  SaveSettings(loaded, ini_.c_str());
  EXPECT_EQ(ReadFile(ini_), first);
}

TEST_F(SettingsFile, TextsWithQuotesSeparatorsAndBlanksLoadBackAsSaved) {
  std::vector<const char*> texts = {
      "a;b=c",
      "=",
      ";",
      "\"q",
      "q\"",
      "a\"b\"c",
      "x = y",
      "\xE6\x9B\xB2",
      "\x83\x41\x95\x5C",  // code page 932, a "\\" as second byte
  };
#ifndef _WIN32
  // The Windows functions drop blanks and quotes around a value as they read
  // it and add none as they write it; this writer quotes such a value.
  texts.insert(texts.end(), {" a", "a ", " a\t", "\"a\"", "\"\"", "\" a \"", "\xE6\x9B\xB2 "});
#endif
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Settings saved;
    SetDefaults(saved);
    for (const char* key : {"TopName", "SecName", "OutDir"}) {
      std::snprintf(TextOf(saved, *FindSetting("OutSet", key)), 16, "%s", text);
    }
    ASSERT_TRUE(SaveSettings(saved, ini_.c_str()));
    std::string first = ReadFile(ini_);
    Settings loaded;
    SetDefaults(loaded);
    LoadSettings(loaded, ini_.c_str());
    EXPECT_STREQ(loaded.TopName, text);
    EXPECT_STREQ(loaded.SecName, text);
    EXPECT_STREQ(loaded.OutDir, text);
    ASSERT_TRUE(SaveSettings(loaded, ini_.c_str()));
    EXPECT_EQ(ReadFile(ini_), first);
  }
}

TEST_F(SettingsFile, ASaveKeepsCommentsOtherSectionsAndUnknownKeys) {
  WriteFile(ini_,
            "; my settings\r\n"
            "[Tools]\r\n"
            "Editor=notepad\r\n"
            "[OutSet]\r\n"
            "; numbering of the last batch\r\n"
            "TopName=AB123\r\n"
            "Colour=blue\r\n"
            "[ChgSet]\r\n"
            "Dif_tt=45\r\n");
  Settings s;
  InitSettingsFrom(s, ini_.c_str());
  std::snprintf(s.TopName, sizeof s.TopName, "AB127");
  SaveSettings(s, ini_.c_str());

  std::string file = ReadFile(ini_);
  EXPECT_NE(file.find("; my settings"), std::string::npos);
  EXPECT_NE(file.find("; numbering of the last batch"), std::string::npos);
  char value[16];
  ReadProfileString("Tools", "Editor", "Err!", value, sizeof value, ini_.c_str());
  EXPECT_STREQ(value, "notepad");
  ReadProfileString("OutSet", "Colour", "Err!", value, sizeof value, ini_.c_str());
  EXPECT_STREQ(value, "blue");
  Settings again;
  InitSettingsFrom(again, ini_.c_str());
  EXPECT_STREQ(again.TopName, "AB127");
  EXPECT_EQ(again.Dif_tt, 45);
}

// A run started in a directory too deep for "quilmo.ini" to be named in 259
// bytes: once where the directory itself does not fit (the platform reports
// no directory; Wine's GetCurrentDirectoryA gives 0 even to a larger buffer)
// and once where only the file name behind it does not. Neither loads the
// file there, nor saves into it or into a path cut short.
// A save that cannot be written says so and leaves the file as it was; a
// save of one row changes that key alone.
TEST_F(SettingsFile, SavesSayWhenTheFileCannotBeWritten) {
  Settings s;
  InitSettingsFrom(s, ini_.c_str());
  std::filesystem::create_directory(Path("folder"));
  const std::string kept = "[ChgSet]\r\nDif_tt=45\r\n";
  WriteFile(Path("readonly.ini"), kept);
  std::filesystem::permissions(Path("readonly.ini"), std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::group_read |
                                                         std::filesystem::perms::others_read);
  for (const std::string& path : {Path("folder"), Path("missing") + kPathSeparator + "quilmo.ini",
                                  Path("readonly.ini"), std::string()}) {
    SCOPED_TRACE(path);
    if (path == Path("readonly.ini") && WritesAnyFile()) continue;
    EXPECT_FALSE(SaveSettings(s, path.c_str()));
    EXPECT_FALSE(SaveSetting(s, *FindSetting("OutSet", "TopName"), path.c_str()));
  }
  std::filesystem::permissions(Path("readonly.ini"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(ReadFile(Path("readonly.ini")), kept);
  EXPECT_FALSE(std::filesystem::exists(Path("missing")));
  EXPECT_TRUE(std::filesystem::is_empty(Path("folder")));

  WriteFile(ini_, kept);
  std::snprintf(s.TopName, sizeof s.TopName, "AB123");
  s.Dif_tt = 99;
  ASSERT_TRUE(SaveSetting(s, *FindSetting("OutSet", "TopName"), ini_.c_str()));
  EXPECT_EQ(Lines(ini_), "[ChgSet]\nDif_tt=45\n[OutSet]\nTopName=AB123\n");
  ASSERT_TRUE(SaveSettings(s, ini_.c_str()));
  Settings again;
  EXPECT_EQ(InitSettingsFrom(again, ini_.c_str()), ProfileState::Read);
  EXPECT_EQ(again.Dif_tt, 99);
  EXPECT_STREQ(again.TopName, "AB123");
  // Nothing beside the file: the save's temporary file is gone.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 3u);  // folder, readonly.ini, quilmo.ini
}

TEST_F(SettingsFile, ACurrentDirectoryTooLongForThePathLoadsAndSavesNothing) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    size_t length;  // of the directory, as the platform names it
    bool named;     // whether CurrentDirectory fits it into kPathSize bytes
  };
  const Case cases[] = {
      {"the directory itself is too long", kPathSize + 40, false},
      {"only the file name behind it is too long", kPathSize - 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Names of 40 bytes, the last one made to fit the length exactly.
    std::vector<fs::path> levels;
    fs::path deep = fs::canonical(dir_);
    while (deep.string().size() + 81 < c.length) levels.push_back(deep /= std::string(40, 'd'));
    levels.push_back(deep /= std::string(c.length - deep.string().size() - 1, 'e'));
    ASSERT_EQ(deep.string().size(), c.length);
    fs::path ini = deep / "quilmo.ini";
    // Taken down one entry at a time from the bottom, also when a run before
    // left it behind: MinGW's std::filesystem cannot list a directory whose
    // path is longer than MAX_PATH, so remove_all would leave it.
    auto takeDown = [&] {
      std::error_code ignored;
      fs::remove(ini, ignored);
      for (auto level = levels.rbegin(); level != levels.rend(); ++level)
        fs::remove(*level, ignored);
    };
    takeDown();
    std::error_code ec;
    fs::create_directories(deep, ec);
    if (ec) {
      // Windows itself keeps directories under MAX_PATH; Wine does not.
      takeDown();
      GTEST_SKIP() << "no directory this deep here";
    }
    WriteFile(ini.string(), "[ChgSet]\nDif_tt=45\n");
    fs::path previous = fs::current_path();
    fs::current_path(deep, ec);
    if (ec) {
      takeDown();
      GTEST_SKIP() << "cannot enter a directory this deep here";
    }
    char cwd[kPathSize];
    bool named = CurrentDirectory(cwd, sizeof cwd);
    Settings s;
    char iniPath[kPathSize];
    InitSettings(s, iniPath);
    SaveSettings(s, iniPath);
    fs::current_path(previous);

    EXPECT_EQ(named, c.named);
    if (named) {
      EXPECT_EQ(std::strlen(cwd), c.length);
    }
    EXPECT_STREQ(iniPath, "");
    EXPECT_EQ(s.Dif_tt, 30);
    EXPECT_EQ(s.SortUp, 1);
    EXPECT_EQ(Lines(ini.string()), "[ChgSet]\nDif_tt=45\n");
    if (named) {
      // Nor to the name the path would be cut to.
      std::string cut = (deep.string() + kPathSeparator + "quilmo.ini").substr(0, kPathSize - 1);
      EXPECT_FALSE(fs::exists(cut)) << cut;
    }
    takeDown();
  }
}

}  // namespace
}  // namespace quilmo::test
