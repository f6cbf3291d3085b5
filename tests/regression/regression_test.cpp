// The regression guard: every input below, under every settings variant,
// gives the status and the output bytes recorded in expected.txt, and the
// conversion job on files shows the messages recorded there. The table was
// written by the engine as it stood when the guard was made, so a rework of
// the engine that changes a single output byte or message names the case.
//
// The table is rewritten (only from code whose outputs are known good) by
// the test Regression.WriteTable when QUILMO_REGRESSION_WRITE names the file:
//   QUILMO_REGRESSION_WRITE=$PWD/tests/regression/expected.txt
//   build/bin/regression_tests --gtest_filter=Regression.WriteTable
// on one command line.
//
// A line is "NAME VARIANT RESULT...". "NAME input SIZE HASH" pins the input
// itself, so that a generator that makes other bytes on some platform is told
// apart from an engine that converts differently. Output hashes are FNV-1a
// over the output file. A song the engine refuses at its header or chunks
// (BadHeader, TooManyTracks, BadChunk) under every settings variant, with no
// output, has one line "NAME refused STATUS" in place of one per variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "bench/dense_song.h"
#include "engine/engine.h"
#include "fuzz/fuzz_cases.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/smf_builder.h"
#include "tests/support/song_generator.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUILMO_REGRESSION_SMALL_SONGS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILMO_REGRESSION_SMALL_SONGS 1
#endif
#endif

namespace quilmo::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSeed = 20261222;
constexpr int kSongCount = 420;
constexpr size_t kBigSong = size_t{16} << 20;   // the benchmark's size
constexpr size_t kSmallSong = size_t{1} << 20;  // the same songs, for sanitizer builds

// ---- hashes -------------------------------------------------------------

constexpr uint64_t kFnvStart = 14695981039346656037ull;

uint64_t Fnv(const uint8_t* p, size_t n, uint64_t h = kFnvStart) {
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

std::string Hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

std::string OutputHash(const Bytes& out) { return Hex(Fnv(out.data(), out.size())); }

// ---- settings variants ----------------------------------------------------

struct Variant {
  const char* name;
  void (*apply)(Settings& s);  // on top of the start-up settings
};

const Variant kVariants[] = {
    {"startup", [](Settings&) {}},
    // Forced note-offs after 60 ms, and none at all.
    {"short-notes", [](Settings& s) { s.Dif_max = 60; }},
    {"no-max", [](Settings& s) { s.Dif_max = 0; }},
    // Windows that take in most of a bar, and a same-event window much
    // shorter than the early note-off, so close re-strikes are not folded.
    {"wide",
     [](Settings& s) {
       s.Dif_tt = 900;
       s.Dif_del = 1000;
     }},
    {"close-restrike",
     [](Settings& s) {
       s.Dif_tt = 5;
       s.Dif_del = 250;
       s.Dif_max = 8000;
     }},
    // Channel percentages on two of three channels and the master one in
    // force, without pan weighting.
    {"percentages",
     [](Settings& s) {
       for (int n = 0; n < kChannelCount; ++n) {
         s.VolSetCH[n] = n % 3 != 2;
         s.CHV[n] = 20 + 13 * n;
       }
       s.CH_FM = 1;
       s.CH_VM = 150;
       s.CH_BPH = 0;
       s.CH_MUL = 1;
     }},
    // Channel percentages alone, from a cut to a boost of four times, with
    // pan weighting and the velocity product as they start.
    {"channel-percent",
     [](Settings& s) {
       for (int n = 0; n < kChannelCount; ++n) {
         s.VolSetCH[n] = 1;
         s.CHV[n] = 60 + 23 * n;
       }
     }},
    // The master percentage alone, without the velocity product.
    {"master-only",
     [](Settings& s) {
       s.CH_FM = 1;
       s.CH_VM = 250;
       s.CH_MUL = 0;
     }},
    // Channels 1, 4 and 16 left out, drums in; the end time added; output
    // channel 0 (wraps to 16) and an initial volume of 200 (wraps to 72).
    {"channels",
     [](Settings& s) {
       s.ChgSetCH[0] = 0;
       s.ChgSetCH[3] = 0;
       s.ChgSetCH[9] = 1;
       s.ChgSetCH[15] = 0;
       s.EndT_F = 1;
       s.EndTime = 750;
       s.Dif_ch = 0;
       s.Dif_vol = 200;
     }},
    // Only channels 1 and 10; the largest end time; channel 17 (wraps to 1),
    // initial volume 0, both weightings off.
    {"channels-few",
     [](Settings& s) {
       for (int n = 0; n < kChannelCount; ++n) s.ChgSetCH[n] = n == 0 || n == 9 ? 5 : 0;
       s.EndT_F = 1;
       s.EndTime = 0x7FFF;
       s.Dif_ch = 17;
       s.Dif_vol = 0;
       s.CH_BPH = 0;
       s.CH_MUL = 0;
     }},
    // What a settings file edited by hand may hold: negative percentages,
    // flags that are neither 0 nor 1, values far out of every range.
    {"extremes",
     [](Settings& s) {
       for (int n = 0; n < kChannelCount; ++n) {
         s.VolSetCH[n] = -1;
         s.CHV[n] = n % 2 ? -50 - 1000 * n : 0x7FFFFFFF;
       }
       s.CH_FM = 7;
       s.CH_VM = -100000;
       s.CH_BPH = 2;
       s.CH_MUL = -3;
       s.Dif_tt = 0x7FFFFFFF;
       s.Dif_del = -1;
       s.Dif_max = -1;
       s.Dif_min = -1;
       s.EndTime = -1;
       s.EndT_F = -1;
       s.Dif_ch = 0x12345678;
       s.Dif_vol = -1;
     }},
    {"huge",
     [](Settings& s) {
       for (int n = 0; n < kChannelCount; ++n) {
         s.VolSetCH[n] = 1;
         s.CHV[n] = 0x7FFFFFFF;
       }
       s.CH_FM = 1;
       s.CH_VM = 0x7FFFFFFF;
       s.Dif_max = 0x2000;  // wraps to 0
       s.Dif_tt = 1024;     // wraps to 0
       s.Dif_del = 1023;
       s.Dif_vol = 0x7FFFFFFF;
     }},
};

Settings VariantSettings(const Variant& v) {
  Settings s = StartupSettings();
  v.apply(s);
  return s;
}

// ---- inputs --------------------------------------------------------------

struct Input {
  std::string name;
  Bytes bytes;  // what is hashed as the input
  Bytes file;   // what is converted (corpus files: after the settings)
  bool hasOwnSettings = false;
  Settings own;  // the settings a corpus file carries in front
};

Bytes ReadWhole(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

Input Plain(std::string name, Bytes bytes) {
  Input in;
  in.name = std::move(name);
  in.file = bytes;
  in.bytes = std::move(bytes);
  return in;
}

Input GeneratedInput(int index) {
  GeneratedSong song = GenerateSong(kSeed, index);
  return Plain(song.name, std::move(song.bytes));
}

// Every file of the convert corpus: the settings records in front, as the
// fuzz target reads them, then the file.
std::vector<Input> CorpusInputs() {
  fs::path folder = fs::path(QUILMO_CORPUS_DIR);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::vector<Input> inputs;
  for (const std::string& name : names) {
    Input in;
    in.name = "corpus/" + name;
    in.bytes = ReadWhole(folder / name);
    size_t fileSize = 0;
    const uint8_t* file =
        fuzz::DecodeConvertInput(in.bytes.data(), in.bytes.size(), in.own, fileSize);
    in.file.assign(file, file + fileSize);
    in.hasOwnSettings = true;
    inputs.push_back(std::move(in));
  }
  return inputs;
}

Input ExampleInput() {
  return Plain("example", ReadWhole(fs::path(QUILMO_EXAMPLES_DIR) / "example.mid"));
}

struct BenchSong {
  const char* name;
  std::vector<uint8_t> (*make)(size_t, uint32_t);
  size_t size;
};

const BenchSong kBenchSongs[] = {
    {"bench/phrase-16M", bench::PhraseSong, kBigSong},
    {"bench/dense-16M", bench::DenseSong, kBigSong},
    {"bench/phrase-1M", bench::PhraseSong, kSmallSong},
    {"bench/dense-1M", bench::DenseSong, kSmallSong},
};

bool RunsBigSongs() {
#ifdef QUILMO_REGRESSION_SMALL_SONGS
  return false;
#else
  return true;
#endif
}

// ---- cases ---------------------------------------------------------------

std::string InputLine(const Input& in) {
  return in.name + " input " + std::to_string(in.bytes.size()) + " " +
         Hex(Fnv(in.bytes.data(), in.bytes.size()));
}

struct BufferResult {
  ConvertStatus status;
  Bytes out;
};

BufferResult Convert(const Settings& s, const Bytes& file) {
  ConversionState state;
  BufferResult r;
  r.status = ConvertBuffer(state, s, file.data(), file.size(), r.out);
  return r;
}

std::string BufferLine(const std::string& name, const char* variant, const BufferResult& r) {
  return name + " " + variant + " " + ConvertStatusName(r.status) + " " + OutputHash(r.out);
}

bool Refused(ConvertStatus s) {
  return s == ConvertStatus::BadHeader || s == ConvertStatus::TooManyTracks ||
         s == ConvertStatus::BadChunk;
}

void AddBufferLines(const Input& in, std::vector<std::string>& lines) {
  lines.push_back(InputLine(in));
  std::vector<std::pair<const char*, BufferResult>> results;
  if (in.hasOwnSettings) results.emplace_back("fuzz", Convert(in.own, in.file));
  for (const Variant& v : kVariants) results.emplace_back(v.name, Convert(VariantSettings(v), in.file));
  const ConvertStatus first = results.front().second.status;
  bool refused = Refused(first);
  for (const auto& [variant, r] : results) {
    refused = refused && r.status == first && r.out.empty();
  }
  if (refused) {
    lines.push_back(in.name + " refused " + ConvertStatusName(first));
    return;
  }
  for (const auto& [variant, r] : results) lines.push_back(BufferLine(in.name, variant, r));
}

// The generated songs are checked in shards, one test each, so that a
// sanitizer build spreads them over its processors.
constexpr int kShards = 6;

// Songs i with i % shards == shard.
std::vector<std::string> GeneratedLines(int shard, int shards) {
  std::vector<std::string> lines;
  for (int i = shard; i < kSongCount; i += shards) AddBufferLines(GeneratedInput(i), lines);
  return lines;
}

std::vector<std::string> CorpusLines() {
  std::vector<std::string> lines;
  for (const Input& in : CorpusInputs()) AddBufferLines(in, lines);
  return lines;
}

std::vector<std::string> ExampleLines() {
  std::vector<std::string> lines;
  AddBufferLines(ExampleInput(), lines);
  return lines;
}

// The benchmark's songs whose names start with prefix; withBig: the
// 16 MiB ones too.
std::vector<std::string> BenchLines(const std::string& prefix, bool withBig) {
  std::vector<std::string> lines;
  for (const BenchSong& song : kBenchSongs) {
    if (std::string(song.name).rfind(prefix, 0) != 0) continue;
    if (song.size >= kBigSong && !withBig) continue;
    Input in = Plain(song.name, song.make(song.size, 1));
    AddBufferLines(in, lines);
  }
  return lines;
}

// ---- the job on files ----------------------------------------------------

// The Windows build shows its messages in code page 932; the table holds
// them as UTF-8, as the source does.
std::string AsUtf8(const std::string& text) {
#ifdef _WIN32
  int wide = MultiByteToWideChar(932, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(932, 0, text.data(), static_cast<int>(text.size()), &w[0], wide);
  int narrow = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(narrow), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, &out[0], narrow, nullptr, nullptr);
  return out;
#else
  return text;
#endif
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

enum class Scenario { Fresh, ExistsYes, ExistsNo, SameName, NoInput };

const char* ScenarioName(Scenario s) {
  switch (s) {
    case Scenario::Fresh:
      return "fresh";
    case Scenario::ExistsYes:
      return "exists-yes";
    case Scenario::ExistsNo:
      return "exists-no";
    case Scenario::SameName:
      return "same-name";
    case Scenario::NoInput:
      return "no-input";
  }
  return "?";
}

void WriteWhole(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// One ConvertFile run in dir: its result, every message and question (paths
// written as <input> and <output>), and what the output file holds after.
std::string JobLine(const fs::path& dir, const Input& in, const char* variant, const Settings& s,
                    Scenario scenario) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string inPath = (dir / "song.mid").string();
  std::string outPath = (dir / "song.fem").string();
  if (scenario != Scenario::NoInput) WriteWhole(inPath, in.file);
  if (scenario == Scenario::ExistsYes || scenario == Scenario::ExistsNo) {
    WriteWhole(outPath, Bytes{'o', 'l', 'd', '\n'});
  }
  if (scenario == Scenario::SameName) outPath = inPath;

  RecordingPrompt prompt(scenario != Scenario::ExistsNo);
  ConversionState state;
  int32_t exit = ConvertFile(state, s, inPath.c_str(), outPath.c_str(), prompt);

  std::string shown;
  for (const std::string& message : prompt.shown) shown += AsUtf8(message) + "\x1E";
  ReplaceAll(shown, outPath, "<output>");
  if (outPath != inPath) ReplaceAll(shown, inPath, "<input>");
  std::string file = "none";
  if (fs::exists(outPath)) file = OutputHash(ReadWhole(outPath));
  fs::remove_all(dir);
  return in.name + " job:" + ScenarioName(scenario) + ":" + variant +
         " exit=" + std::to_string(exit) + " messages=" + std::to_string(prompt.shown.size()) +
         ":" + Hex(Fnv(reinterpret_cast<const uint8_t*>(shown.data()), shown.size())) +
         " file=" + file;
}

// Corpus files for the job: each ends it in another way.
const char* const kJobCorpus[] = {
    "seed-not-mthd",
    "seed-header-length-high-byte",
    "seed-chunk-before-track",
    "seed-track-claims-more",
    "seed-zero-tracks",
    "seed-cut-running-000",
    "seed-every-kind-extremes",
};

std::vector<std::string> JobLines() {
  fs::path dir = fs::temp_directory_path() /
                 ("quilmo-regression-" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::vector<Input> inputs;
  for (int i = 0; i < kSongCount; i += 11) inputs.push_back(GeneratedInput(i));
  std::vector<Input> corpus = CorpusInputs();
  for (const char* name : kJobCorpus) {
    for (Input& in : corpus) {
      if (in.name == std::string("corpus/") + name) inputs.push_back(in);
    }
  }

  std::vector<std::string> lines;
  const size_t variants = sizeof kVariants / sizeof kVariants[0];
  static const Scenario kRotation[] = {Scenario::Fresh, Scenario::ExistsYes, Scenario::ExistsNo,
                                       Scenario::Fresh};
  for (size_t k = 0; k < inputs.size(); ++k) {
    const Input& in = inputs[k];
    if (in.hasOwnSettings) {
      lines.push_back(JobLine(dir, in, "fuzz", in.own, kRotation[k % 4]));
    } else {
      const Variant& v = kVariants[k % variants];
      lines.push_back(JobLine(dir, in, v.name, VariantSettings(v), kRotation[k % 4]));
    }
  }
  // The example: converted, refused as its own output, and missing.
  Input example = ExampleInput();
  Settings startup = StartupSettings();
  lines.push_back(JobLine(dir, example, "startup", startup, Scenario::Fresh));
  lines.push_back(JobLine(dir, example, "startup", startup, Scenario::SameName));
  lines.push_back(JobLine(dir, example, "startup", startup, Scenario::NoInput));
  return lines;
}

// ---- the table -------------------------------------------------------------

std::string Key(const std::string& line) {
  size_t first = line.find(' ');
  size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
  return line.substr(0, second);
}

std::map<std::string, std::string> LoadTable() {
  std::map<std::string, std::string> table;
  std::ifstream f(QUILMO_REGRESSION_TABLE);
  std::string line;
  while (std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    table[Key(line)] = line;
  }
  return table;
}

bool IsJob(const std::string& key) { return key.find(" job:") != std::string::npos; }
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Compares computed lines with the table's lines that the test owns: each
// must match, and each owned line must have been computed. newFiles: a
// corpus file added after the table was made (no line of it in the table)
// has no expected values, and goes unchecked.
void Compare(const std::vector<std::string>& lines,
             const std::function<bool(const std::string&)>& owns, bool newFiles = false) {
  std::map<std::string, std::string> table = LoadTable();
  ASSERT_FALSE(table.empty()) << "no table at " << QUILMO_REGRESSION_TABLE;
  int failures = 0;
  auto report = [&failures](const std::string& text) {
    if (++failures <= 20) ADD_FAILURE() << text;
  };
  std::map<std::string, bool> seen;
  for (const std::string& line : lines) {
    std::string key = Key(line);
    seen[key] = true;
    auto it = table.find(key);
    if (it == table.end()) {
      // A corpus file added after the table was made has no expected
      // values at all; the other cases of a file the table knows must be there.
      std::string name = key.substr(0, key.find(' '));
      if (newFiles && table.count(name + " input") == 0) continue;
      report("case " + key + " is not in the table; it gave: " + line);
    } else if (it->second != line) {
      report("case " + key + " changed\n  table: " + it->second + "\n  now:   " + line);
    }
  }
  for (const auto& [key, line] : table) {
    if (!owns(key) || seen.count(key)) continue;
    report("case " + key + " of the table was not run (its input is gone)");
  }
  EXPECT_EQ(failures, 0) << failures << " cases differ from " << QUILMO_REGRESSION_TABLE;
}

class GeneratedSongs : public testing::TestWithParam<int> {};

TEST_P(GeneratedSongs, MatchTable) {
  int shard = GetParam();
  Compare(GeneratedLines(shard, kShards), [shard](const std::string& key) {
    return StartsWith(key, "gen-") && !IsJob(key) && std::atoi(key.c_str() + 4) % kShards == shard;
  });
}

INSTANTIATE_TEST_SUITE_P(Regression, GeneratedSongs, testing::Range(0, kShards));

TEST(Regression, FuzzCorpus) {
  Compare(
      CorpusLines(),
      [](const std::string& key) { return StartsWith(key, "corpus/") && !IsJob(key); }, true);
}

TEST(Regression, Example) {
  Compare(ExampleLines(),
          [](const std::string& key) { return StartsWith(key, "example ") && !IsJob(key); });
}

// The benchmark's songs; sanitizer builds convert only the 1 MiB ones.
void CompareBench(const char* prefix) {
  Compare(BenchLines(prefix, RunsBigSongs()), [prefix](const std::string& key) {
    return StartsWith(key, prefix) && (RunsBigSongs() || key.find("-16M ") == std::string::npos);
  });
}

TEST(Regression, PhraseSong) { CompareBench("bench/phrase"); }

TEST(Regression, DenseSong) { CompareBench("bench/dense"); }

TEST(Regression, ConvertFileMessages) { Compare(JobLines(), IsJob); }

TEST(Regression, WriteTable) {
  const char* path = std::getenv("QUILMO_REGRESSION_WRITE");
  if (path == nullptr || *path == '\0') GTEST_SKIP() << "QUILMO_REGRESSION_WRITE is not set";
  std::vector<std::string> all;
  for (auto group : {GeneratedLines(0, 1), CorpusLines(), ExampleLines(),
                     BenchLines("bench/", true), JobLines()}) {
    all.insert(all.end(), group.begin(), group.end());
  }
  // A whole new file, then renamed over the old one.
  std::string temp = std::string(path) + ".new";
  {
    std::ofstream f(temp, std::ios::binary);
    f << "# Outputs of the conversion engine, pinned by tests/regression/regression_test.cpp.\n"
         "# NAME input SIZE HASH | NAME VARIANT STATUS HASH | NAME job:SCENARIO:VARIANT ...\n";
    for (const std::string& line : all) f << line << "\n";
    ASSERT_TRUE(f.good()) << "cannot write " << temp;
  }
  fs::rename(temp, path);
  std::printf("%zu lines written to %s\n", all.size(), path);
}

}  // namespace
}  // namespace quilmo::test
