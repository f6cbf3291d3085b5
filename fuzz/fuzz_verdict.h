// How a libFuzzer entry point reports a broken property: the reason on
// stderr, then abort(), which libFuzzer records as a finding with its input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quilmo::fuzz {

inline int Verdict(const std::string& fault) {
  if (!fault.empty()) {
    std::fprintf(stderr, "\nproperty broken: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}

}  // namespace quilmo::fuzz
