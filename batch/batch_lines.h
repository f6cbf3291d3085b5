// The line a batch shows for each file as it ends: "IN -> OUT: converted",
// in the run's language. The command line prints it on stdout; the browser's
// page shows it under the file.
#pragma once

#include <string>
#include <vector>

#include "batch/batch.h"

namespace quilmo {

// The line, with its line break; skipped when the file's existing output
// was kept (--no).
std::string BatchFileLine(const BatchFileResult& file, bool skipped = false);

// Whether a batch of at least one file converted none because every output
// name was its input's own (TopName, SecName and OutDir all empty): the
// batch then says which setting to give.
bool EveryOutputWasItsInput(const std::vector<BatchFileResult>& files);

}  // namespace quilmo
