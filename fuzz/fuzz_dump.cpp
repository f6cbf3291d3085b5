// libFuzzer target: the walk of quilmo dump, in memory.
#include "fuzz/fuzz_cases.h"
#include "fuzz/fuzz_verdict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return quilmo::fuzz::Verdict(quilmo::fuzz::DumpCase(data, size));
}
