// libFuzzer target: the report's JSON, the roll's SVG and dump's JSON and
// CSV on any song and name.
#include "fuzz/fuzz_cases.h"
#include "fuzz/fuzz_scratch.h"
#include "fuzz/fuzz_verdict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return quilmo::fuzz::Verdict(
      quilmo::fuzz::WritersCase(data, size, quilmo::fuzz::ScratchDirectory()));
}
