// The dropped-file batch on real files with the real conversion job: the
// running number and its wrap, the output names, the output directory, the
// order of the files, and every way a batch can end.
#include "batch/batch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "tests/batch/fake_drop.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/smf_builder.h"

namespace quilmo::test {
namespace {

namespace fs = std::filesystem;

// A message as the window shows it.
std::string Box(MsgId id, const std::string& path = std::string()) {
  return BoxText(Msg(id, path));
}

TEST(Numbering, ReadFromTheFirstFiveBytesOfTopName) {
  struct Case {
    const char* topName;
    bool on;
    const char* prefix;
    int width;
    int32_t number;
    int32_t limit;
    const char* formatted;
  };
  const Case cases[] = {
      {"AB123", true, "AB", 3, 123, 1000, "AB123"},
      {"ABCD9", true, "ABCD", 1, 9, 10, "ABCD9"},
      {"A1B23", true, "A1B", 2, 23, 100, "A1B23"},
      {"12345", true, "", 5, 12345, 100000, "12345"},
      {"ABCDE", true, "ABCDE", 0, 0, 1, "ABCDE0"},
      {"AB", true, "AB", 0, 0, 1, "AB0"},
      {"AB12", true, "AB12", 0, 0, 1, "AB120"},      // no fifth byte, so no number
      {"AB00712", true, "AB", 3, 7, 1000, "AB007"},  // bytes behind the fifth count not
      {"", false, "", 0, 0, 1, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topName);
    NumberingState n = ReadNumbering(c.topName);
    EXPECT_EQ(n.on, c.on);
    EXPECT_EQ(n.prefix, c.prefix);
    EXPECT_EQ(n.width, c.width);
    EXPECT_EQ(n.number, c.number);
    EXPECT_EQ(n.limit, c.limit);
    EXPECT_EQ(FormatNumbered(n), c.formatted);
  }
}

TEST(ComparePaths, CapitalsFoldAndBytesCompareUnsigned) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"/m/Alpha.mid", "/m/beta.mid", -1},
      {"/m/ALPHA.mid", "/m/alpha.mid", 0},
      {"/m/_x.mid", "/m/Alpha.mid", -1},           // "_" lies below the small letters
      {"/m/[.mid", "/m/A.mid", -1},                // and "[" too, once "A" is "a"
      {"/m/a", "/m/a.mid", -1},                    // the text that ends first
      {"/m/z.mid", "/m/\xC3\xA9.mid", -1},         // bytes above 0x7F are large
      {"/m/\xC3\x89.mid", "/m/\xC3\xA9.mid", -1},  // and are not folded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    int v = ComparePaths(c.a, c.b);
    EXPECT_EQ((v > 0) - (v < 0), c.sign);
    int w = ComparePaths(c.b, c.a);
    EXPECT_EQ((w > 0) - (w < 0), -c.sign);
  }
}

class Batch : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("quilmo-batch-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    settings_ = StartupSettings();
    song_ = Smf({Track({{0, {0x90, 0x3C, 0x64}}, {480, {0x80, 0x3C, 0x00}}})});
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A path below the test's directory, written with "/" and spelt with this
  // platform's separator, as the batch joins its output paths. Joined as
  // bytes: MinGW's std::filesystem would read a code page 932 name as
  // another text.
  std::string P(std::string name) const {
    for (char& c : name) {
      if (c == '/') c = kPathSeparator;
    }
    return dir_.string() + kPathSeparator + name;
  }
  std::string Song(const std::string& name) {
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
      MakeDirectory(P(name.substr(0, slash)).c_str());  // fails where it exists
    }
    std::ofstream(P(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(song_.data()),
               static_cast<std::streamsize>(song_.size()));
    return P(name);
  }
  static Bytes Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  void Names(const char* topName, const char* secName, const char* outDir) {
    std::snprintf(settings_.TopName, sizeof settings_.TopName, "%s", topName);
    std::snprintf(settings_.SecName, sizeof settings_.SecName, "%s", secName);
    std::snprintf(settings_.OutDir, sizeof settings_.OutDir, "%s", outDir);
  }
  std::vector<BatchFileResult> Run(const std::vector<std::string>& paths) {
    FakeDrop drop(paths);
    std::vector<BatchFileResult> report;
    ConvertDroppedFiles(state_, settings_, drop, prompt_, &report);
    EXPECT_EQ(drop.finished, 1);
    return report;
  }
  static std::vector<std::string> Outputs(const std::vector<BatchFileResult>& report) {
    std::vector<std::string> out;
    for (const BatchFileResult& r : report) out.push_back(r.output);
    return out;
  }
  static std::vector<std::string> Inputs(const std::vector<BatchFileResult>& report) {
    std::vector<std::string> out;
    for (const BatchFileResult& r : report) out.push_back(r.input);
    return out;
  }
  // The first bytes of a converted file.
  static bool Converted(const std::string& path) {
    Bytes b = Read(path);
    return b.size() > 25 && std::string(b.begin(), b.begin() + 4) == "MThd";
  }

  fs::path dir_;
  Settings settings_;
  ConversionState state_;
  RecordingPrompt prompt_{true};
  Bytes song_;
};

TEST_F(Batch, RunningNumberWrapsAndTopNameCarriesTheNextOne) {
  Names("AB998", "", "");
  std::vector<std::string> in = {Song("z.mid"), Song("x.mid"), Song("y.mid")};
  auto report = Run(in);
  EXPECT_EQ(Outputs(report),
            (std::vector<std::string>{P("AB998x.mid"), P("AB999y.mid"), P("AB000z.mid")}));
  for (const BatchFileResult& r : report) {
    EXPECT_EQ(r.outcome, BatchOutcome::Converted);
    EXPECT_TRUE(Converted(r.output)) << r.output;
  }
  EXPECT_EQ(Read(in[0]), song_);  // the dropped files stay as they are
  EXPECT_STREQ(settings_.TopName, "AB001");
  EXPECT_TRUE(prompt_.shown.empty());
}

TEST_F(Batch, EveryFileThatReachesTheJobUsesUpItsNumber) {
  // The inputs do not exist: each conversion fails, each number is used.
  struct Case {
    const char* topName;
    int files;
    std::vector<std::string> names;
    const char* after;
  };
  const Case cases[] = {
      {"AB123", 4, {"AB123", "AB124", "AB125", "AB126"}, "AB127"},
      {"ABCD9", 3, {"ABCD9", "ABCD0", "ABCD1"}, "ABCD2"},
      {"99999", 1, {"99999"}, "00000"},
      {"ABCDE", 2, {"ABCDE0", "ABCDE0"}, "ABCDE0"},
      {"AB", 1, {"AB0"}, "AB0"},
      {"", 2, {"", ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topName);
    Names(c.topName, ".fem", "");
    prompt_.shown.clear();
    std::vector<std::string> in;
    for (int i = 0; i < c.files; ++i) in.push_back(P("f" + std::to_string(i) + ".mid"));
    auto report = Run(in);
    ASSERT_EQ(report.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) {
      EXPECT_EQ(report[i].output, P(c.names[i] + "f" + std::to_string(i) + ".fem"));
      EXPECT_EQ(report[i].outcome, BatchOutcome::NotConverted);
      EXPECT_EQ(prompt_.shown.at(i), Box(MsgId::InputOpen, in[i]));
    }
    EXPECT_STREQ(settings_.TopName, c.after);
  }
}

TEST_F(Batch, SecNameAndOutDirShapeTheOutputPath) {
  struct Case {
    const char* topName;
    const char* secName;
    const char* outDir;
    const char* input;
    const char* output;
  };
  const Case cases[] = {
      {"", ".fem", "", "song.mid", "song.fem"},
      {"AB123", "", "", "song.mid", "AB123song.mid"},
      {"", "", "out", "song.mid", "out/song.mid"},
      {"AB123", ".fem", "out", "song.mid", "out/AB123song.fem"},
      {"", ".fem", "", "noext", "noext.fem"},
      {"", "fem", "", "song.mid", "songfem"},  // a SecName without its dot, as stored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.topName) + "|" + c.secName + "|" + c.outDir + "|" + c.input);
    Names(c.topName, c.secName, c.outDir);
    auto report = Run({Song(c.input)});
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].output, P(c.output));
    EXPECT_EQ(report[0].outcome, BatchOutcome::Converted);
    EXPECT_TRUE(Converted(P(c.output)));
    fs::remove(P(c.output));
  }
}

TEST_F(Batch, OutputDirectoryIsCreatedOnceBesideEachDroppedFile) {
  Names("AB123", ".fem", "out");
  std::vector<std::string> in = {Song("a/one.mid"), Song("a/two.mid"), Song("b/three.mid")};
  auto report = Run(in);
  // The whole path is sorted, directories included.
  EXPECT_EQ(Outputs(report),
            (std::vector<std::string>{P("a/out/AB123one.fem"), P("a/out/AB124two.fem"),
                                      P("b/out/AB125three.fem")}));
  for (const BatchFileResult& r : report) EXPECT_TRUE(Converted(r.output)) << r.output;
  EXPECT_STREQ(settings_.TopName, "AB126");
  EXPECT_TRUE(prompt_.shown.empty());
}

TEST_F(Batch, AFailedDirectoryStopsTheBatchAndTopNameIsStillRewritten) {
  // OutDir "a/b" can be made where "a" exists, not where it is missing.
  Names("AB123", "", "a/b");
  settings_.SortNul = 1;
  fs::create_directories(P("d1/a"));
  std::vector<std::string> in = {Song("d1/x.mid"), Song("d2/y.mid"), Song("d1/z.mid")};
  auto report = Run(in);
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report[0].outcome, BatchOutcome::Converted);
  EXPECT_TRUE(Converted(P("d1/a/b/AB123x.mid")));
  EXPECT_EQ(report[1].outcome, BatchOutcome::DirectoryFailed);
  EXPECT_EQ(report[2].outcome, BatchOutcome::NotReached);
  EXPECT_FALSE(fs::exists(P("d2/a")));  // no parent is made
  EXPECT_FALSE(fs::exists(P("d1/a/b/AB125z.mid")));
  EXPECT_EQ(prompt_.shown, (std::vector<std::string>{Box(MsgId::DirectoryFailed)}));
  EXPECT_STREQ(settings_.TopName, "AB124");  // the failing file's number

  // Failing at the first file leaves TopName with its old number.
  prompt_.shown.clear();
  report = Run({Song("d3/w.mid")});
  EXPECT_EQ(report[0].outcome, BatchOutcome::DirectoryFailed);
  EXPECT_EQ(prompt_.shown, (std::vector<std::string>{Box(MsgId::DirectoryFailed)}));
  EXPECT_STREQ(settings_.TopName, "AB124");
}

TEST_F(Batch, AFileWhereTheDirectoryBelongsIsLeftToTheJob) {
  Names("", "", "out");
  std::ofstream(P("out")) << "not a directory";
  auto report = Run({Song("one.mid"), Song("two.mid")});
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(prompt_.shown, (std::vector<std::string>{Box(MsgId::OutputOpen, P("out/one.mid")),
                                                     Box(MsgId::OutputOpen, P("out/two.mid"))}));
  EXPECT_TRUE(fs::is_regular_file(P("out")));
}

TEST_F(Batch, WithoutTopNameSecNameAndOutDirEveryFileIsItsOwnOutput) {
  std::vector<std::string> in = {Song("a.mid"), Song("b.mid"), Song("c.mid")};
  auto report = Run(in);
  EXPECT_EQ(Outputs(report), in);
  EXPECT_EQ(prompt_.shown, std::vector<std::string>(3, Box(MsgId::SameName)));
  for (const std::string& path : in) EXPECT_EQ(Read(path), song_);
}

TEST_F(Batch, OrderOfTheFilesIsChosenBySortNulAndSortDwn) {
  std::vector<std::string> drop = {P("zeta.mid"), P("Alpha.mid"), P("_x.mid"), P("beta.mid")};
  std::vector<std::string> up = {P("_x.mid"), P("Alpha.mid"), P("beta.mid"), P("zeta.mid")};
  std::vector<std::string> down = {P("zeta.mid"), P("beta.mid"), P("Alpha.mid"), P("_x.mid")};
  struct Case {
    int sortNul, sortUp, sortDwn;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {0, 1, 0, up},   {0, 0, 0, up},                     // SortUp itself is never consulted
      {0, 0, 1, down}, {1, 0, 0, drop}, {1, 0, 1, drop},  // SortNul wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sortNul) + std::to_string(c.sortUp) + std::to_string(c.sortDwn));
    settings_.SortNul = c.sortNul;
    settings_.SortUp = c.sortUp;
    settings_.SortDwn = c.sortDwn;
    EXPECT_EQ(Inputs(Run(drop)), c.order);
  }

  // Paths that compare equal keep their drop order both ways.
  std::vector<std::string> same = {P("b.mid"), P("M.mid"), P("a.mid"), P("m.mid")};
  settings_.SortNul = 0;
  settings_.SortDwn = 0;
  EXPECT_EQ(Inputs(Run(same)),
            (std::vector<std::string>{P("a.mid"), P("b.mid"), P("M.mid"), P("m.mid")}));
  settings_.SortDwn = 1;
  EXPECT_EQ(Inputs(Run(same)),
            (std::vector<std::string>{P("M.mid"), P("m.mid"), P("b.mid"), P("a.mid")}));
}

// The order of the sorted batch is the one the insertion walk gave: each
// path placed in front of the first listed one that sorts after it.
TEST_F(Batch, SortedOrderIsTheInsertionWalksOnRandomLists) {
  auto insertionWalk = [](const std::vector<std::string>& paths, bool descending) {
    std::vector<std::string> order;
    for (const std::string& path : paths) {
      auto place = std::find_if(order.begin(), order.end(), [&](const std::string& listed) {
        int v = ComparePaths(listed.c_str(), path.c_str());
        return (descending ? -v : v) > 0;
      });
      order.insert(place, path);
    }
    return order;
  };
  // Few letters, so that equal paths by folded capitals and prefixes abound.
  const char letters[] = {'a', 'A', 'b', 'B', '_', '.', '/', '\xE8', 'Z'};
  std::mt19937 random(20261224);
  BatchHooks hooks;
  hooks.convert = [](const char*, const char*) { return -1; };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> paths(random() % 40);
    for (std::string& path : paths) {
      path = P("");
      for (size_t n = random() % 6; n > 0; --n) path += letters[random() % sizeof letters];
    }
    for (int descending = 0; descending < 2; ++descending) {
      SCOPED_TRACE(std::to_string(round) + (descending ? " down" : " up"));
      settings_.SortNul = 0;
      settings_.SortDwn = descending;
      FakeDrop drop(paths);
      std::vector<BatchFileResult> report;
      ConvertDroppedFiles(state_, settings_, drop, prompt_, &report, &hooks);
      EXPECT_EQ(Inputs(report), insertionWalk(paths, descending == 1));
    }
  }
}

// The names are Japanese in this platform's narrow encoding: UTF-8 on POSIX,
// code page 932 on Windows, where the second byte of "表" is 0x5C, the
// backslash, and must not be taken for a separator.
TEST_F(Batch, MultibyteNamesPassWhole) {
  if (kPathSeparator == '\\') {
    ASSERT_EQ(std::string("表"), "\x95\x5C") << "not built for code page 932";
  }
  Names("AB001", ".fem", "出力");
  auto report = Run({Song("曲集/表.mid")});
  ASSERT_EQ(report.size(), 1u);
  std::string out = P("曲集/出力/AB001表.fem");
  EXPECT_EQ(report[0].output, out);
  EXPECT_EQ(report[0].outcome, BatchOutcome::Converted);
  EXPECT_TRUE(Converted(out));
}

TEST_F(Batch, PathsBeyond259BytesAreLeftOutWithoutANumber) {
  Names("AB123", "", "");
  std::string tooLong = P(std::string(300, 'x') + ".mid");
  // Fits as it is, but not with the five bytes of the number in front.
  std::string dir = P("");
  std::string tight = dir + std::string(259 - dir.size() - 4, 'y') + ".mid";
  ASSERT_EQ(tight.size(), 259u);
  std::string fine = Song("ok.mid");
  auto report = Run({tooLong, tight, fine});
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report[0].outcome, BatchOutcome::PathTooLong);
  EXPECT_EQ(report[0].input, tooLong.substr(0, 259));
  EXPECT_EQ(report[1].input, fine);  // "ok" sorts before "yyy..."
  EXPECT_EQ(report[1].output, P("AB123ok.mid"));
  EXPECT_EQ(report[2].input, tight);
  EXPECT_EQ(report[2].outcome, BatchOutcome::PathTooLong);
  EXPECT_EQ(prompt_.shown,
            (std::vector<std::string>{Box(MsgId::PathTooLong, tooLong.substr(0, 259)),
                                      Box(MsgId::PathTooLong, tight)}));
  EXPECT_STREQ(settings_.TopName, "AB124");
}

TEST_F(Batch, AnEmptyDropEndsAtOnce) {
  Names("AB123", "", "");
  EXPECT_TRUE(Run({}).empty());
  EXPECT_STREQ(settings_.TopName, "AB123");
  EXPECT_TRUE(prompt_.shown.empty());
}

}  // namespace
}  // namespace quilmo::test
