// The scratch directory of a fuzzing process: a fresh directory of its own
// under $QUILMO_FUZZ_SCRATCH (or the system's temporary directory), removed
// when the process ends normally.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quilmo::fuzz {

inline const std::string& ScratchDirectory() {
  static const std::string dir = [] {
    const char* base = std::getenv("QUILMO_FUZZ_SCRATCH");
    std::string pattern = (base != nullptr && *base != '\0')
                              ? std::string(base)
                              : std::filesystem::temp_directory_path().string();
    pattern += "/quilmo-fuzz-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) std::abort();
    static const std::string made = pattern;
    std::atexit([] { std::filesystem::remove_all(made); });
    return pattern;
  }();
  return dir;
}

}  // namespace quilmo::fuzz
