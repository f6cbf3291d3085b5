// libFuzzer target: the whole conversion of an input buffer with the report on,
// and the report's table and JSON from its counts, in memory.
#include "fuzz/fuzz_cases.h"
#include "fuzz/fuzz_verdict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return quilmo::fuzz::Verdict(quilmo::fuzz::ReportCase(data, size));
}
