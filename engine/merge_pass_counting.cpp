// The merge passes with the report's counters, in a unit of their own.
#include "engine/merge_pass.h"

namespace quilmo {

int32_t RunCountingMergePass(ConversionState& state, const Settings& settings, int32_t trackCount,
                             PassMode mode) {
  if (mode == PassMode::Shaping) {
    return MergePass<PassMode::Shaping, ReportCounter>(state, settings, trackCount).Run();
  }
  return MergePass<PassMode::CleanUp, ReportCounter>(state, settings, trackCount).Run();
}

}  // namespace quilmo
