// What only a POSIX system can show of the job: FIFOs, links to the input,
// and a device that is always full.
#include <sys/stat.h>

#include <utility>
#include <vector>

#include "platform/files.h"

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
    // The same file by identity: the same-name message, no question.
    RecordingPrompt yes(true);
    EXPECT_EQ(Run(in, other, yes), -1);
    EXPECT_EQ(yes.shown, std::vector<std::string>{"入力と出力ファイル名が同じ為 無視します"});
    EXPECT_EQ(Read(in), song_);
  }
}

// The output is replaced by a rename: a link is followed to the file it
// names, a replaced file keeps its mode, a new one gets 0666 less the umask;
// a link to nothing is there, and nothing is made through it.
TEST_F(Job, ReplacedOutputsKeepWhatTheyWere) {
  std::string in = Path("song.mid");
  Write(in, song_);
  Write(Path("kept.fem"), Bytes{1});
  ASSERT_EQ(::chmod(Path("kept.fem").c_str(), 0640), 0);
  Write(Path("target.fem"), Bytes{2});
  fs::create_symlink("target.fem", Path("link.fem"));
  fs::create_symlink("later.fem", Path("dangling.fem"));
  mode_t mask = ::umask(027);
  for (const char* name : {"kept.fem", "link.fem", "new.fem"}) {
    RecordingPrompt yes(true);
    EXPECT_EQ(Run(in, Path(name), yes), 0) << name;
  }
  RecordingPrompt yes(true);
  EXPECT_EQ(Run(in, Path("dangling.fem"), yes), -1);
  EXPECT_EQ(yes.shown.back(), "出力ファイル\"" + Path("dangling.fem") + "\"が開けない!");
  ::umask(mask);
  auto mode = [&](const char* name) {
    struct stat st;
    EXPECT_EQ(::lstat(Path(name).c_str(), &st), 0) << name;
    return st.st_mode;
  };
  EXPECT_EQ(mode("kept.fem") & 07777, 0640u);
  EXPECT_EQ(mode("new.fem") & 07777, 0640u);  // 0666 less 027
  EXPECT_TRUE(S_ISLNK(mode("link.fem")));
  EXPECT_TRUE(S_ISLNK(mode("dangling.fem")));
  EXPECT_FALSE(fs::exists(Path("later.fem")));
  Bytes converted = Read(Path("new.fem"));
  EXPECT_EQ(RenderOutput(converted), "0: 90 3C 64\n480: 80 3C 00\n480: FF 2F 00\n");
  for (const char* name : {"kept.fem", "target.fem"}) {
    EXPECT_EQ(Read(Path(name)), converted) << name;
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

// Outputs of a group: untouched until it lands, then each replaced (its
// mode kept) or, when its rename fails, as it was with no temporary file;
// a group that never lands takes its temporary files with it.
TEST_F(Job, AGroupLandsEachOutputOrLeavesItAsItWas) {
  Write(Path("old.fem"), Bytes{1});
  ASSERT_EQ(::chmod(Path("old.fem").c_str(), 0604), 0);
  auto temporaries = [&] {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      n += entry.path().filename().string().find(".quilmo-tmp-") != std::string::npos;
    }
    return n;
  };
  {
    CommitGroup group;
    const char* names[] = {"old.fem", "new.fem", "blocked.fem"};
    for (size_t i = 0; i < 3; ++i) {
      OutputFile file;
      ASSERT_TRUE(file.Create(Path(names[i]).c_str()));
      Bytes data(1000 * (i + 1), static_cast<uint8_t>(i + 10));
      ASSERT_TRUE(file.Write(data.data(), data.size()));
      CommitGroup one;
      ASSERT_TRUE(file.Commit(&one));
      group.Take(one, 100 + i);
    }
    EXPECT_EQ(group.Files(), 3u);
    EXPECT_EQ(group.Bytes(), 6000u);
    EXPECT_EQ(Read(Path("old.fem")), Bytes{1});
    EXPECT_FALSE(fs::exists(Path("new.fem")));
    EXPECT_EQ(temporaries(), 3);
    // A folder that is not empty where the last one goes: its rename fails.
    fs::create_directories(Path("blocked.fem/inside"));
    auto landed = group.Land();
    using Landed = std::vector<std::pair<size_t, bool>>;
    EXPECT_EQ(landed, (Landed{{100, true}, {101, true}, {102, false}}));
    EXPECT_EQ(Read(Path("old.fem")), Bytes(1000, 10));
    EXPECT_EQ(Read(Path("new.fem")), Bytes(2000, 11));
    struct stat st;
    ASSERT_EQ(::stat(Path("old.fem").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_TRUE(fs::is_directory(Path("blocked.fem")));
    EXPECT_EQ(temporaries(), 0);
    EXPECT_EQ(group.Files(), 0u);

    OutputFile file;
    ASSERT_TRUE(file.Create(Path("never.fem").c_str()));
    ASSERT_TRUE(file.Commit(&group));
    EXPECT_EQ(temporaries(), 1);
  }
  EXPECT_EQ(temporaries(), 0);
  EXPECT_FALSE(fs::exists(Path("never.fem")));
}

}  // namespace
}  // namespace quilmo::test
