// One conversion of the command line (convert, each file of batch): the
// header warnings, the job with its messages as lines, and what the output
// kept: with --verbose the notes in and out, and a warning for an output
// without notes.
#pragma once

#include <memory>
#include <string>

#include "cli/options.h"
#include "engine/report.h"
#include "platform/files.h"
#include "settings/settings_vars.h"

namespace quilmo {

struct JobResult {
  bool converted = false;
  bool skipped = false;  // an existing output kept (--no, or no terminal to ask)
  std::shared_ptr<const ConversionReport> report;  // of a converted file
};

// Each line (without its break) goes to emit. With keepReport the
// conversion's report is kept in the result; with group, the complete
// output waits there to land (platform/files.h).
JobResult RunConversion(const Settings& settings, const std::string& input,
                        const std::string& output, Answer answer, bool keepReport,
                        const ConsolePrompt::Emit& emit, CommitGroup* group = nullptr);

}  // namespace quilmo
