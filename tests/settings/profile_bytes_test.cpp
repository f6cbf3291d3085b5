// The project's own INI writer, byte for byte: a write touches the one line
// of its key (or adds one), and whatever else the file holds stays exactly
// as it was, however odd. Built where that writer is the profile.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/profile.h"
#include "settings/settings_table.h"
#include "tests/settings/fresh_file.h"
#include "tests/settings/temp_dir.h"

namespace quilmo::test {
namespace {

using namespace std::string_literals;

// Each test works on ini_, a path inside the test's temporary directory. SetUp writes no file
// there, so a test that needs one writes it first, and a test that doesn't starts from a missing
// file.
class ProfileBytes : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ini_ = Path("quilmo.ini");
  }
  std::string Read(const char* section, const char* key, const std::string& path) {
    // Sixteen bytes hold at most 15 characters and the NUL, so longer values come back cut. "Err!"
    // is the default, which lets a test tell a missing key from an empty value.
    char buffer[16];
    ReadProfileString(section, key, "Err!", buffer, sizeof buffer, path.c_str());
    return buffer;
  }
  std::string Read(const char* section, const char* key) { return Read(section, key, ini_); }
  std::string ini_;
};

TEST_F(ProfileBytes, WritesTouchOnlyTheirOwnLine) {
  struct Case {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
  };
  const std::string head = "; comment\r\n[A]\r\nx=1\r\n";
  const Case cases[] = {
      {"new file gets CRLF", "", "OutSet", "TopName", "AB123", "[OutSet]\r\nTopName=AB123\r\n"},
      {"replace in CRLF", head + "[OutSet]\r\nTopName=AB123\r\nSecName=\r\n", "OutSet", "TopName",
       "AB127", head + "[OutSet]\r\nTopName=AB127\r\nSecName=\r\n"},
      {"replace with blanks and quotes", "[OutSet]\n  TopName = \"AB123\"  \nx=2\n", "outset",
       "TopName", "", "[OutSet]\nTopName=\nx=2\n"},
      {"new key behind the section's last key", "[OutSet]\nA=1\n\n; c\n[B]\nA=2\n", "OutSet",
       "SecName", ".fem", "[OutSet]\nA=1\nSecName=.fem\n\n; c\n[B]\nA=2\n"},
      {"new key in an empty section", "[OutSet]\r\n[B]\r\n", "OutSet", "K", "v",
       "[OutSet]\r\nK=v\r\n[B]\r\n"},
      {"new key behind a last line without break", "[OutSet]\nA=1", "OutSet", "B", "2",
       "[OutSet]\nA=1\nB=2\n"},
      {"new section at the end, LF kept", "[A]\nx=1\n", "MainSet", "Xpos", "-3",
       "[A]\nx=1\n[MainSet]\nXpos=-3\n"},
      {"new section behind an unterminated line", "[A]\r\nx=1", "B", "y", "2",
       "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
      {"bytes of code page 932 and NULs stay", "[A]\r\nt=\x95\x5C\r\nn=a\0b\r\n"s, "A", "t",
       "\x83\x41", "[A]\r\nt=\x83\x41\r\nn=a\0b\r\n"s},
      {"byte-order mark stays", "\xEF\xBB\xBF[OutSet]\nTopName=A\n", "OutSet", "TopName", "B",
       "\xEF\xBB\xBF[OutSet]\nTopName=B\n"},
      {"line break in a value is cut", "", "A", "k", "one\r\ntwo", "[A]\r\nk=one\r\n"},
      // Reading drops the blanks around a value and one pair of quotes
      // around it: a value that would lose either goes inside quotes.
      {"blanks at the end quoted", "[A]\r\nk=1\r\n", "A", "k", "ab  ", "[A]\r\nk=\"ab  \"\r\n"},
      {"blanks at the front quoted", "[A]\r\nk=1\r\n", "A", "k", " \tab", "[A]\r\nk=\" \tab\"\r\n"},
      {"a value in quotes quoted again", "[A]\r\nk=1\r\n", "A", "k", "\"ab\"",
       "[A]\r\nk=\"\"ab\"\"\r\n"},
      {"two quote marks quoted", "[A]\r\nk=1\r\n", "A", "k", "\"\"", "[A]\r\nk=\"\"\"\"\r\n"},
      {"one quote mark, blanks inside, separators: bare", "[A]\r\nk=1\r\n", "A", "k", "\"a b;c=d",
       "[A]\r\nk=\"a b;c=d\r\n"},
      {"the key keeps its spelling", "[a]\r\n DIF_TT = 5\r\n", "A", "Dif_tt", "30",
       "[a]\r\nDIF_TT=30\r\n"},
      {"the first of two keys of a name", "[A]\nk=1\nK=2\n", "A", "k", "3", "[A]\nk=3\nK=2\n"},
      {"the key in the second of two sections", "[A]\nx=1\n[B]\n[a]\nk=2\n", "A", "k", "3",
       "[A]\nx=1\n[B]\n[a]\nk=3\n"},
      {"a new key in the first of two sections", "[A]\nx=1\n[B]\n[a]\nk=2\n", "A", "n", "3",
       "[A]\nx=1\nn=3\n[B]\n[a]\nk=2\n"},
      {"a comment that looks like the key stays", "[A]\r\n;k=old\r\nk=1\r\n", "A", "k", "2",
       "[A]\r\n;k=old\r\nk=2\r\n"},
      {"byte-order mark and CRLF kept for a new key", "\xEF\xBB\xBF[A]\r\nx=1\r\n", "A", "k", "v",
       "\xEF\xBB\xBF[A]\r\nx=1\r\nk=v\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(ini_, c.before);
    if (c.before.empty()) std::filesystem::remove(ini_);
    EXPECT_TRUE(WriteProfileString(c.section, c.key, c.value, ini_.c_str()));
    EXPECT_EQ(ReadFile(ini_), c.after);
    // And it reads back as written, up to a line break.
    EXPECT_EQ(Read(c.section, c.key), std::string(c.value, std::strcspn(c.value, "\r\n")));
  }
}

TEST_F(ProfileBytes, ReadsFirstMatchAndWritesTheSameLine) {
  // K stands in both sections and L only in the second. Reader and writer must settle on the same
  // K, or a saved value would not be the one read back.
  WriteFile(ini_, "[OutSet]\nK=1\n[OutSet]\nK=2\nL=3\n");
  EXPECT_EQ(Read("OutSet", "K"), "1");
  EXPECT_EQ(Read("OutSet", "L"), "3");  // a repeated section still counts
  ASSERT_TRUE(WriteProfileString("OutSet", "K", "9", ini_.c_str()));
  EXPECT_EQ(ReadFile(ini_), "[OutSet]\nK=9\n[OutSet]\nK=2\nL=3\n");
}

TEST_F(ProfileBytes, OddFilesNeitherCrashNorGetCorrupted) {
  // A line of a megabyte, NUL bytes in names and values, a byte-order mark.
  std::string huge(1 << 20, 'z');
  std::string odd = std::string("\xEF\xBB\xBF[OutSet]\n") + "Long=" + huge + "\n" +
                    "N\0ame=1\nV=a\0b\n"s + "[Broken\nTopName=AB123\n";
  WriteFile(ini_, odd);
  // 15 of the 1048576 z's, as many as Read's buffer takes beside the NUL.
  EXPECT_EQ(Read("OutSet", "Long"), "zzzzzzzzzzzzzzz");
  // The name in the file is "N", NUL, "ame", which must not pass for "Name".
  EXPECT_EQ(Read("OutSet", "Name"), "Err!");
  EXPECT_EQ(Read("OutSet", "V"), "a");            // the value ends at its NUL
  EXPECT_EQ(Read("OutSet", "TopName"), "AB123");  // "[Broken" opens no section
  ASSERT_TRUE(WriteProfileString("OutSet", "TopName", "AB124", ini_.c_str()));
  // The new value is as long as the old, and the comparison covers the whole file, including the
  // megabyte line and the NULs.
  std::string expected = odd;
  expected.replace(expected.find("AB123"), 5, "AB124");
  EXPECT_EQ(ReadFile(ini_), expected);

  // A directory where the file belongs: defaults, and nothing written.
  std::string dir = Path("dir.ini");
  std::filesystem::create_directory(dir);
  EXPECT_EQ(Read("OutSet", "TopName", dir), "Err!");
  EXPECT_FALSE(WriteProfileString("OutSet", "TopName", "x", dir.c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(dir));

  // No directory to hold the file: the write fails and creates nothing.
  std::string nowhere = Path("missing/quilmo.ini");
  EXPECT_FALSE(WriteProfileString("OutSet", "TopName", "x", nowhere.c_str()));
  EXPECT_FALSE(std::filesystem::exists(Path("missing")));
}

TEST_F(ProfileBytes, TinyBuffersAreSafe) {
  WriteFile(ini_, "[A]\nk=value\n");
  char one[1] = {'x'};
  // One byte has room for the terminator alone; the count returned leaves the terminator out,
  // hence 0.
  EXPECT_EQ(ReadProfileString("A", "k", "Err!", one, 1, ini_.c_str()), 0u);
  EXPECT_EQ(one[0], '\0');
  char guard[4] = {'x', 'x', 'x', 'x'};
  // With size 0 not even a terminator may be written, so the first byte must keep its 'x'.
  EXPECT_EQ(ReadProfileString("A", "k", "Err!", guard, 0, ini_.c_str()), 0u);
  EXPECT_EQ(guard[0], 'x');
}

TEST_F(ProfileBytes, ASaveIntoNoFileWritesCrlfLinesInTableOrder) {
  Settings s;
  InitSettingsFrom(s, ini_.c_str());
  SaveSettings(s, ini_.c_str());
  std::string want;
  // FreshFile has LF endings, while a file the writer creates gets CRLF, so each break is widened
  // before the comparison. Comparing whole texts also pins the order of the rows.
  for (char c : FreshFile()) want += c == '\n' ? "\r\n" : std::string(1, c);
  EXPECT_EQ(ReadFile(ini_), want);
}

}  // namespace
}  // namespace quilmo::test
