// libFuzzer target: the whole conversion of an input buffer with the report on.
#include "fuzz/fuzz_cases.h"
#include "fuzz/fuzz_verdict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return quilmo::fuzz::Verdict(quilmo::fuzz::ReportCase(data, size));
}
