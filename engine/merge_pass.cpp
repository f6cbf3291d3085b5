// The merge passes without the report's counters, and the choice between
// them and the counting ones (merge_pass_counting.cpp).
#include "engine/merge_pass.h"

namespace quilmo {

namespace {

// In a function of their own: the test of the report stays out of the
// passes' code.
__attribute__((noinline)) int32_t RunPlainMergePass(ConversionState& state,
                                                    const Settings& settings, int32_t trackCount,
                                                    PassMode mode) {
  if (mode == PassMode::Shaping) {
    return MergePass<PassMode::Shaping, NoCount>(state, settings, trackCount).Run();
  }
  return MergePass<PassMode::CleanUp, NoCount>(state, settings, trackCount).Run();
}

}  // namespace

int32_t RunMergePass(ConversionState& state, const Settings& settings, int32_t trackCount,
                     PassMode mode) {
  if (state.report != nullptr) return RunCountingMergePass(state, settings, trackCount, mode);
  return RunPlainMergePass(state, settings, trackCount, mode);
}

}  // namespace quilmo
