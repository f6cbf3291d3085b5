// The conversion job on real files: the same-name test, the overwrite
// question, the inputs it refuses, and that nothing is ever lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/engine.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/smf_builder.h"

namespace quilmo::test {
namespace {

namespace fs = std::filesystem;

class Job : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quilmo-job-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    song_ = Smf({Track({{0, {0x90, 0x3C, 0x64}}, {480, {0x80, 0x3C, 0x00}}})});
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  static Bytes Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  int32_t Run(const std::string& in, const std::string& out, RecordingPrompt& prompt) {
    ConversionState state;
    return ConvertFile(state, StartupSettings(), in.c_str(), out.c_str(), prompt);
  }

  fs::path dir_;
  Bytes song_;
};

TEST_F(Job, ConvertsAndOverwritesOnlyAfterYes) {
  std::string in = Path("song.mid"), out = Path("song.fem");
  Write(in, song_);
  RecordingPrompt quiet;
  ASSERT_EQ(Run(in, out, quiet), 0);
  EXPECT_TRUE(quiet.shown.empty());
  EXPECT_EQ(RenderOutput(Read(out)), "0: 90 3C 64\n480: 80 3C 00\n480: FF 2F 00\n");

  Bytes before = {1, 2, 3};
  Write(out, before);
  RecordingPrompt no(false);
  EXPECT_EQ(Run(in, out, no), -1);
  EXPECT_EQ(no.shown, std::vector<std::string>{"?出力ファイル\"" + out +
                                               "\"がすでに存在します。\n上書きしますか?"});
  EXPECT_EQ(Read(out), before);

  RecordingPrompt yes(true);
  EXPECT_EQ(Run(in, out, yes), 0);
  EXPECT_EQ(yes.shown.size(), 1u);
  EXPECT_EQ(RenderOutput(Read(out)), "0: 90 3C 64\n480: 80 3C 00\n480: FF 2F 00\n");
  EXPECT_EQ(Read(in), song_);
}

TEST_F(Job, RefusesInputsItCannotRead) {
  std::string out = Path("out.fem");
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_directory(Path("folder"));
  for (const char* name : {"missing.mid", "fifo", "folder"}) {
    SCOPED_TRACE(name);
    RecordingPrompt prompt(true);
    EXPECT_EQ(Run(Path(name), out, prompt), -1);
    EXPECT_EQ(prompt.shown,
              std::vector<std::string>{"入力ファイル\"" + Path(name) + "\"が開けない!"});
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(Job, NeverTruncatesItsOwnInput) {
  std::string in = Path("song.mid");
  Write(in, song_);
  fs::create_hard_link(in, Path("hard.mid"));
  fs::create_symlink(in, Path("soft.mid"));
  fs::create_directory(Path("sub"));

  RecordingPrompt same;
  EXPECT_EQ(Run(in, in, same), -1);
  EXPECT_EQ(same.shown, std::vector<std::string>{"入力と出力ファイル名が同じ為 無視します"});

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

TEST_F(Job, BrokenInputsLeaveAnEmptyOutput) {
  Bytes badHeader = song_;
  badHeader[4] = 1;
  Bytes tooMany = Smf(std::vector<Bytes>(65, Bytes{}));
  struct Row {
    const char* name;
    Bytes input;
    std::vector<std::string> shown;
  } rows[] = {
      {"header", badHeader, {}},
      {"65 tracks", tooMany, {"トラックオーバー!!"}},
      {"empty file", Bytes{}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string in = Path("broken.mid"), out = Path("broken.fem");
    Write(in, r.input);
    fs::remove(out);
    RecordingPrompt prompt;
    EXPECT_EQ(Run(in, out, prompt), -1);
    EXPECT_EQ(prompt.shown, r.shown);
    EXPECT_TRUE(fs::exists(out));
    EXPECT_EQ(fs::file_size(out), 0u);
  }
}

TEST_F(Job, CutShortInputIsConvertedAndReported) {
  std::string in = Path("cut.mid"), out = Path("cut.fem");
  Bytes cut = song_;
  cut.resize(cut.size() - 3);  // the note-off is gone
  Write(in, cut);
  RecordingPrompt prompt;
  EXPECT_EQ(Run(in, out, prompt), 0);
  EXPECT_EQ(prompt.shown,
            std::vector<std::string>{"入力ファイル\"" + in +
                                     "\"は途中で切れています。読めた部分だけ変換しました。"});
  EXPECT_EQ(RenderOutput(Read(out)), "0: 90 3C 64\n0: FF 2F 00\n");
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
