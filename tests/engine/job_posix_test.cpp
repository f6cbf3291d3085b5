// What only a POSIX system can show of the job: FIFOs, links to the input,
// and a device that is always full.
#include <sys/stat.h>

#include "tests/engine/job_fixture.h"

namespace quilmo::test {
namespace {

TEST_F(Job, AFifoIsRefusedWithoutWaitingForAWriter) {
  std::string fifo = Path("fifo"), out = Path("out.fem");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  RecordingPrompt prompt(true);
  EXPECT_EQ(Run(fifo, out, prompt), -1);
  EXPECT_EQ(prompt.shown, std::vector<std::string>{"入力ファイル\"" + fifo + "\"が開けない!"});
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(Job, NeverTruncatesItsOwnInput) {
  std::string in = Path("song.mid");
  Write(in, song_);
  fs::create_hard_link(in, Path("hard.mid"));
  fs::create_symlink(in, Path("soft.mid"));
  fs::create_directory(Path("sub"));

  for (const std::string& other :
       {Path("hard.mid"), Path("soft.mid"), Path("sub/../song.mid"), Path("./song.mid")}) {
    SCOPED_TRACE(other);
    RecordingPrompt yes(true);
    EXPECT_EQ(Run(in, other, yes), -1);
    ASSERT_EQ(yes.shown.size(), 2u);
    EXPECT_EQ(yes.shown[1], "出力ファイル\"" + other + "\"が開けない!");
    EXPECT_EQ(Read(in), song_);
  }
}

TEST_F(Job, FailedWriteIsReported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string in = Path("song.mid");
  Write(in, song_);
  RecordingPrompt prompt(true);
  EXPECT_EQ(Run(in, "/dev/full", prompt), -1);
  EXPECT_EQ(prompt.shown.back(), "出力ファイル\"/dev/full\"が書けない!");
}

}  // namespace
}  // namespace quilmo::test
