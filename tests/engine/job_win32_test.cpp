// What only Windows can show of the job: the input open unshared, read-only
// outputs, and the rename that puts a new output in place.
#include <windows.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/files.h"
#include "platform/win32/interrupted.h"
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

std::set<std::string> NamesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// A run interrupted after it made its files: one in place, one being
// written over an existing output, one waiting in a group. Ends the process
// with 7 when the handler passed the event on and a later file could not
// be made.
void InterruptedRun(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto path = [dir](const char* name) { return (dir / name).string(); };
  std::ofstream(path("kept.fem"), std::ios::binary).write("old", 3);
  OutputFile done;
  OutputFile writing;
  OutputFile grouped;
  CommitGroup group;
  bool made = done.Create(path("done.fem").c_str()) && done.Write("d", 1) && done.Commit() &&
              writing.Create(path("kept.fem").c_str()) && writing.Write("w", 1) &&
              grouped.Create(path("grouped.fem").c_str()) && grouped.Write("g", 1) &&
              grouped.Commit(&group) && NamesIn(dir).size() == 4;
  BOOL passed = win32::RemoveTemporariesOnConsoleEnd(CTRL_C_EVENT);
  static std::atomic<bool> late{false};
  std::thread([path] {
    OutputFile after;
    after.Create(path("late.fem").c_str());
    late = true;
  }).detach();
  Sleep(300);
  std::fprintf(stderr, "made %d, passed on %d, a late file made %d\n", made, passed == FALSE,
               late.load());
  TerminateProcess(GetCurrentProcess(), made && passed == FALSE && !late ? 7 : 1);
}

// Ctrl+C, Ctrl+Break or a closed console: the handler removes the run's
// temporary files and leaves their list locked, so that no new one is made
// before the default action ends the process; outputs in place stay as
// they are. The run is a child process (the handler never lets go of the
// list); the folder is looked at once it has ended and closed its files.
TEST(Interrupted, TheConsoleHandlerRemovesTheRunsTemporaryFiles) {
  const fs::path dir = fs::temp_directory_path() / "quilmo-interrupted-test";
  EXPECT_EXIT(InterruptedRun(dir), testing::ExitedWithCode(7), "");
  EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"done.fem", "kept.fem"}));
  std::ifstream kept(dir / "kept.fem", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
  kept.close();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quilmo::test
