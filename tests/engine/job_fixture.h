// A temporary folder with a small song in it, for tests of the conversion
// job on real files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/engine.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/smf_builder.h"

namespace quilmo::test {

namespace fs = std::filesystem;

// Gives each test its own folder, a one-note song in memory and helpers to write, read and convert
// files there. The process id and test name keep parallel runs apart. The song reaches the disk
// only when a test writes it, and each conversion starts from a fresh state, so one run cannot
// colour the next.
class Job : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / (std::string("quilmo-job-") + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    song_ = Smf({Track({{0, {0x90, 0x3C, 0x64}}, {480, {0x80, 0x3C, 0x00}}})});
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static void Write(const std::string& path, const Bytes& bytes) {
    // The stream is a temporary, so the file is flushed and closed before the next statement can
    // read it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  static Bytes Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // A missing file also reads as empty, so tests check existence separately.
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  int32_t Run(const std::string& in, const std::string& out, RecordingPrompt& prompt) {
    ConversionState state;
    return ConvertFile(state, StartupSettings(), in.c_str(), out.c_str(), prompt);
  }

  fs::path dir_;
  Bytes song_;
};

}  // namespace quilmo::test
