// Every input of fuzz/corpus, seeds and findings, through the case its
// fuzz target runs: the properties the fuzzers hold true must hold for each
// input kept there, so that a fault once found stays fixed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_cases.h"

namespace quilmo::fuzz {
namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;  // the fuzz target
  std::string (*run)(const uint8_t* data, size_t size, const std::string& scratch);
  const char* folder = nullptr;  // its folder in fuzz/corpus, when not its name
};

// The target's name in test names and messages.
void PrintTo(const Target& target, std::ostream* os) { *os << target.name; }
std::string TargetName(const testing::TestParamInfo<Target>& param) { return param.param.name; }

class CorpusReplay : public testing::TestWithParam<Target> {
 protected:
  void SetUp() override {
    // The settings file cases rewrite a file hundreds of times: memory is
    // the quickest place for it where there is such a place.
    fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "quilmo-replay-XXXXXX").string();
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    scratch_ = pattern;
  }
  void TearDown() override { fs::remove_all(scratch_); }
  std::string scratch_;
};

TEST_P(CorpusReplay, EveryInputKeepsItsProperties) {
  const Target& target = GetParam();
  fs::path folder = fs::path(QUILMO_CORPUS_DIR) / (target.folder ? target.folder : target.name);
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(folder)) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty()) << "no corpus in " << folder;
  for (const fs::path& input : inputs) {
    std::ifstream f(input, std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(f), {});
    EXPECT_EQ(target.run(bytes.data(), bytes.size(), scratch_), "") << "corpus input " << input;
  }
}

#ifdef QUILMO_WINDOWS_PATH_RULES
INSTANTIATE_TEST_SUITE_P(Fuzz, CorpusReplay, testing::Values(Target{"batch_win32", BatchCase}),
                         TargetName);
#else
std::string RunConvert(const uint8_t* data, size_t size, const std::string&) {
  return ConvertCase(data, size);
}

std::string RunReport(const uint8_t* data, size_t size, const std::string&) {
  return ReportCase(data, size);
}

std::string RunDump(const uint8_t* data, size_t size, const std::string&) {
  return DumpCase(data, size);
}

INSTANTIATE_TEST_SUITE_P(Fuzz, CorpusReplay,
                         testing::Values(Target{"convert", RunConvert},
                                         Target{"report", RunReport, "convert"},
                                         Target{"ini", IniCase}, Target{"batch", BatchCase},
                                         Target{"dump", RunDump}, Target{"writers", WritersCase}),
                         TargetName);
#endif

}  // namespace
}  // namespace quilmo::fuzz
