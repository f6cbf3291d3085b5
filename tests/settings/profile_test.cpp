// What the settings need of the profile functions, and what existing
// quilmo.ini files rely on. Written against platform/profile.h alone, so it
// holds for the Windows functions and for the POSIX reader and writer alike.
#include "platform/profile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/settings/temp_dir.h"
#include "tests/support/japanese_run.h"

namespace quilmo::test {
namespace {

// Set-up only picks the name of quilmo.ini and writes nothing to it, so a test can begin without a
// file and put its own text there with WriteFile.
class Profile : public TempDirTest {
 protected:
  // The size goes to the function as given while the buffer stays at 64 bytes, so a test must not
  // ask for more than 64. The default "Err!" tells a missing key from one stored empty.
  std::string Read(const char* section, const char* key, uint32_t size = 16) {
    char buffer[64];
    // Filled with non-NUL bytes so that a result left without its terminator shows up as a wrong
    // length below.
    std::memset(buffer, 'x', sizeof buffer);
    uint32_t n = ReadProfileString(section, key, "Err!", buffer, size, ini_.c_str());
    // The count returned is that of the bytes stored, without the NUL, and this holds for the
    // default and for cut values too.
    EXPECT_EQ(n, std::strlen(buffer)) << section << "." << key;
    return buffer;
  }
  void SetUp() override {
    TempDirTest::SetUp();
    ini_ = Path("quilmo.ini");
  }
  std::string ini_;
};

TEST_F(Profile, MissingFileSectionOrKeyGiveTheDefault) {
  EXPECT_EQ(Read("OutSet", "TopName"), "Err!");
  WriteFile(ini_, "[OutSet]\r\nTopName=AB123\r\n");
  EXPECT_EQ(Read("ChgSet", "TopName"), "Err!");
  EXPECT_EQ(Read("OutSet", "SecName"), "Err!");
  // Shows that the file itself was readable, so the two defaults above come from the missing
  // section and the missing key.
  EXPECT_EQ(Read("OutSet", "TopName"), "AB123");
}

TEST_F(Profile, ValuesAreReadAsTheSettingsFileHoldsThem) {
  // Section and key are stored in other cases than the reads below use, in both directions, so a
  // match that minds case fails here.
  WriteFile(ini_,
            "; written by hand\r\n"
            "[outset]\r\n"
            "  TOPNAME  =  AB123  \r\n"
            "SecName=\".fem\"\r\n"
            "OutDir=\r\n"
            ";SortUp=CHECKED\r\n"
            "[ChgSet]\r\n"
            "Dif_tt=40\r\n"
            "[VolSet]\r\n"
            "CH01=CHECKED\r\n");
  EXPECT_EQ(Read("OutSet", "TopName"), "AB123");
  EXPECT_EQ(Read("OUTSET", "secname"), ".fem");
  EXPECT_EQ(Read("OutSet", "OutDir"), "");
  EXPECT_EQ(Read("OutSet", "SortUp"), "Err!");  // a comment is no key
  EXPECT_EQ(Read("ChgSet", "Dif_tt"), "40");
  EXPECT_EQ(Read("ChgSet", "CH01"), "Err!");  // the same key, another section
  EXPECT_EQ(Read("VolSet", "CH01"), "CHECKED");
}

TEST_F(Profile, QuotesBlanksAndSeparatorsReadAsTheWindowsFunctionsReadThem) {
  // The byte-order mark stands before a comment and not before the section header, so finding
  // [OutSet] does not hang on how the mark is treated.
  WriteFile(ini_,
            "\xEF\xBB\xBF; a byte order mark and a comment\r\n"
            "[OutSet]\r\n"
            "empty=\"\"\r\n"
            "kept=\"  a  \"\r\n"
            "bare=  a  \r\n"
            "spaced= \"b\" \r\n"
            "four=\"\"\"\"\r\n"
            "open=\"x\r\n"
            "close=x\"\r\n"
            "inner=a\"b\"c\r\n"
            "separators= a;b=c \r\n"
            "equals===\r\n"
            "nothing=\r\n"
            ";hidden=1\r\n"
            "  ;indented=1\r\n"
            "noequals\r\n"
            "twice=first\r\n"
            "TWICE=second\r\n"
            "[ Spaced ]\r\n"
            "k=v\r\n");
  // Blanks go first, then one pair of quotes: four holds four quote marks and keeps the inner two,
  // and equals holds three "=", of which the first ends the key and two are the value.
  const struct {
    const char* key;
    const char* value;
    const char* why;
  } rows[] = {
      {"empty", "", "two quote marks are the empty text"},
      {"kept", "  a  ", "quotes keep the blanks inside them"},
      {"bare", "a", "blanks around a value go"},
      {"spaced", "b", "and then the quotes"},
      {"four", "\"\"", "one pair only"},
      {"open", "\"x", "a quote without its pair stays"},
      {"close", "x\"", "a quote without its pair stays"},
      {"inner", "a\"b\"c", "quotes inside stay"},
      {"separators", "a;b=c", "no comment or key inside a value"},
      {"equals", "==", "the first \"=\" ends the key"},
      {"nothing", "", "an empty value"},
      {"hidden", "Err!", "a comment is no key"},
      {"indented", "Err!", "also behind blanks"},
      {"noequals", "Err!", "a line without \"=\" is no key"},
      {"twice", "first", "the first of two keys of a name"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.key) + ": " + row.why);
    EXPECT_EQ(Read("OutSet", row.key), row.value);
  }
  EXPECT_EQ(Read("Spaced", "k"), "v");  // blanks around a section name go
}

TEST_F(Profile, AWriteKeepsTheKeysOwnSpelling) {
  // The section is asked for as ChgSet and must be found as [chgset]; a second section for the new
  // key would break the comparison.
  WriteFile(ini_, "[chgset]\r\ndif_tt=5\r\n");
  ASSERT_TRUE(WriteProfileString("ChgSet", "Dif_tt", "30", ini_.c_str()));
  ASSERT_TRUE(WriteProfileString("ChgSet", "Dif_del", "40", ini_.c_str()));
  // A key found in another case keeps it; a new key is written as named.
  EXPECT_EQ(ReadFile(ini_), "[chgset]\r\ndif_tt=30\r\nDif_del=40\r\n");
}

TEST_F(Profile, LinefeedOnlyFilesReadTheSame) {
  WriteFile(ini_, "[OutSet]\nTopName=AB123\nSecName=.mid\n[ChgSet]\nDif_tt=40");
  EXPECT_EQ(Read("OutSet", "TopName"), "AB123");
  EXPECT_EQ(Read("OutSet", "SecName"), ".mid");
  EXPECT_EQ(Read("ChgSet", "Dif_tt"), "40");  // no line break after the last line
}

TEST_F(Profile, LongValuesAreCutToTheBuffer) {
  // The value has 18 bytes. A size of 16 keeps 15 of them and a size of 4 keeps 3, and Read
  // expects those counts back, not 18.
  WriteFile(ini_, "[OutSet]\r\nTopName=ABCDEFGHIJKLMNOPQR\r\n");
  EXPECT_EQ(Read("OutSet", "TopName"), "ABCDEFGHIJKLMNO");  // 15 bytes and the NUL
  EXPECT_EQ(Read("OutSet", "TopName", 4), "ABC");
}

TEST_F(Profile, WritesCreateFileSectionAndKey) {
  // The first write makes the file and its section, the second adds a key to that section, and the
  // third adds a section to a file that exists.
  EXPECT_TRUE(WriteProfileString("OutSet", "TopName", "AB123", ini_.c_str()));
  EXPECT_TRUE(WriteProfileString("OutSet", "SecName", "", ini_.c_str()));
  EXPECT_TRUE(WriteProfileString("ChgSet", "Dif_tt", "-7", ini_.c_str()));
  EXPECT_EQ(Read("OutSet", "TopName"), "AB123");
  EXPECT_EQ(Read("OutSet", "SecName"), "");  // written empty, not missing
  EXPECT_EQ(Read("ChgSet", "Dif_tt"), "-7");
}

TEST_F(Profile, AWriteChangesOneValueAndKeepsTheRest) {
  // Another section with its own TopName comes first, so a write that looked for the key without
  // minding the section would change the wrong line.
  WriteFile(ini_,
            "; quilmo settings\r\n"
            "[Other]\r\n"
            "TopName=keep me\r\n"
            "[OutSet]\r\n"
            "TopName=AB123\r\n"
            "Unknown=1\r\n"
            "\r\n"
            "[VolSet]\r\n"
            "CH01=CHECKED\r\n");
  ASSERT_TRUE(WriteProfileString("OutSet", "TopName", "AB127", ini_.c_str()));
  ASSERT_TRUE(WriteProfileString("OutSet", "SecName", ".fem", ini_.c_str()));
  ASSERT_TRUE(WriteProfileString("MainSet", "Xpos", "12", ini_.c_str()));
  // Checked by reading back and not byte for byte, which leaves open where new lines land around
  // the blank line.
  EXPECT_EQ(Read("OutSet", "TopName"), "AB127");
  EXPECT_EQ(Read("OutSet", "SecName"), ".fem");
  EXPECT_EQ(Read("MainSet", "Xpos"), "12");
  EXPECT_EQ(Read("Other", "TopName"), "keep me");
  EXPECT_EQ(Read("OutSet", "Unknown"), "1");
  EXPECT_EQ(Read("VolSet", "CH01"), "CHECKED");
  std::string file = ReadFile(ini_);
  EXPECT_NE(file.find("; quilmo settings"), std::string::npos);
  // The old value must be gone from the whole file, not just hidden behind a new TopName line that
  // is found first.
  EXPECT_EQ(file.find("AB123"), std::string::npos);
}

TEST_F(Profile, CurrentDirectoryIsNamedWhole) {
  char dir[260];
  ASSERT_TRUE(CurrentDirectory(dir, sizeof dir));
  EXPECT_EQ(std::filesystem::path(dir), std::filesystem::current_path());
  // Two bytes hold one character and the NUL. A longer directory name has to be refused, not cut.
  char tiny[2];
  EXPECT_FALSE(CurrentDirectory(tiny, sizeof tiny));
}

#ifndef _WIN32
// A lock that cannot be taken says the system's reason as every other line
// does, in the run's language (here a folder name too long for the system).
TEST(ProfileLockReason, IsTheCataloguesInTheRunsLanguage) {
  ExpectTrueInJapaneseRun([] {
    // A name of 300 bytes is over the usual limit of 255 for one path component, so the system
    // refuses it by length and no folder has to be prepared.
    const std::string path = "/tmp/" + std::string(300, 'a') + "/quilmo.ini";
    ProfileLock lock;
    // Lock has to run before Failed, Error and Reason are asked, and a lock that is taken ends the
    // chain at once with false.
    const bool refused = !lock.Lock(path.c_str()) && lock.Failed();
    // Reason is given no language, while the expected text names Japanese outright, so the two
    // agree only if Reason follows the run's language.
    return refused && lock.Error() == ENAMETOOLONG &&
           lock.Reason() == Text(MsgId::ReasonNameTooLong, Language::Japanese);
  });
}
#endif

}  // namespace
}  // namespace quilmo::test
