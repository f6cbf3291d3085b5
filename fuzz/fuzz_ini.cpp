// libFuzzer target: the settings file reader and writer.
#include "fuzz/fuzz_cases.h"
#include "fuzz/fuzz_scratch.h"
#include "fuzz/fuzz_verdict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return quilmo::fuzz::Verdict(quilmo::fuzz::IniCase(data, size, quilmo::fuzz::ScratchDirectory()));
}
