// What only Windows can show of the job: the input open unshared, read-only
// outputs, and the rename that puts a new output in place.
#include <windows.h>

#include "platform/files.h"
#include "tests/engine/job_fixture.h"

namespace quilmo::test {
namespace {

size_t FilesIn(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST_F(Job, AReadOnlyOutputIsRefusedAndKept) {
  std::string in = Path("song.mid"), out = Path("out.fem");
  Write(in, song_);
  Bytes before = {1, 2, 3};
  Write(out, before);
  ASSERT_TRUE(SetFileAttributesA(out.c_str(), FILE_ATTRIBUTE_READONLY));
  RecordingPrompt yes(true);
  EXPECT_EQ(Run(in, out, yes), -1);
  ASSERT_EQ(yes.shown.size(), 2u);
  EXPECT_EQ(yes.shown[1], "出力ファイル\"" + out + "\"が開けない!");
  SetFileAttributesA(out.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(Read(out), before);
  EXPECT_EQ(FilesIn(dir_), 2u) << "a temporary file was left behind";
}

TEST_F(Job, TheInputUnderAnotherSpellingIsTheSameFile) {
  std::string in = Path("song.mid");
  Write(in, song_);
  for (const std::string& other : {Path("SONG.MID"), Path(".\\song.mid")}) {
    SCOPED_TRACE(other);
    RecordingPrompt yes(true);
    EXPECT_EQ(Run(in, other, yes), -1);
    EXPECT_EQ(yes.shown, std::vector<std::string>{"入力と出力ファイル名が同じ為 無視します"});
    EXPECT_EQ(Read(in), song_);
  }
}

// The rename over a file that is open unshared (as the job holds its
// input) is refused: the file stays, the temporary file goes.
TEST_F(Job, TheRenameOverAnOpenInputIsRefused) {
  std::string target = Path("held.mid");
  Write(target, song_);
  OutputFile output;
  ASSERT_TRUE(output.Create(target.c_str()));
  EXPECT_EQ(FilesIn(dir_), 2u);  // the temporary file beside it
  ASSERT_TRUE(output.Write("new", 3));
  InputFile held;
  ASSERT_TRUE(held.Open(target.c_str()));
  EXPECT_FALSE(output.Commit());
  held.Close();
  EXPECT_EQ(Read(target), song_);
  EXPECT_EQ(FilesIn(dir_), 1u);

  // Without the input open, the same steps replace it whole.
  OutputFile again;
  ASSERT_TRUE(again.Create(target.c_str()));
  ASSERT_TRUE(again.Write("new", 3));
  EXPECT_TRUE(again.Commit());
  EXPECT_EQ(Read(target), (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(FilesIn(dir_), 1u);
}

}  // namespace
}  // namespace quilmo::test
