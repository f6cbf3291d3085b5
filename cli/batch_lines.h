// The line a batch shows for each file as it ends: "IN -> OUT: converted",
// in the run's language. The command line prints it on stdout; the browser's
// page shows it under the file.
#pragma once

#include <string>

#include "batch/batch.h"

namespace quilmo {

// The line, with its line break; skipped when the file's existing output
// was kept (--no).
std::string BatchFileLine(const BatchFileResult& file, bool skipped = false);

}  // namespace quilmo
