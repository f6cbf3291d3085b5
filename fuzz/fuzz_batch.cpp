// libFuzzer target: the dropped-file batch (fuzz_batch with this platform's
// path rules, fuzz_batch_win32 with those of Windows).
#include "fuzz/fuzz_cases.h"
#include "fuzz/fuzz_scratch.h"
#include "fuzz/fuzz_verdict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return quilmo::fuzz::Verdict(
      quilmo::fuzz::BatchCase(data, size, quilmo::fuzz::ScratchDirectory()));
}
