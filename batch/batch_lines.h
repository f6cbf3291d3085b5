// The line a batch shows for each file as it ends: "IN -> OUT: converted",
// in the run's language. The command line prints it on stdout; the browser's
// page shows it under the file.
#pragma once

#include <string>
#include <vector>

#include "batch/batch.h"
#include "settings/settings_vars.h"

namespace quilmo {

// The line, with its line break; skipped when the file's existing output
// was kept (--no).
std::string BatchFileLine(const BatchFileResult& file, bool skipped = false);

// Every file's output would be the file itself (no TopName, no OutDir, and
// SecName empty or each file's own extension): nothing could convert, and
// the batch says which setting to give before it starts.
bool EveryOutputIsItsInput(const Settings& settings, const std::vector<std::string>& paths);

// What a batch's files came to, for its closing line: a file whose existing
// output was kept (--no) is no failure.
struct BatchCounts {
  size_t converted = 0;
  size_t skipped = 0;
  size_t failed = 0;
};
BatchCounts CountOutcomes(const std::vector<BatchFileResult>& files,
                          const std::vector<bool>& skipped);

}  // namespace quilmo
