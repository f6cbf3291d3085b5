// The conversion report on the command line: --report (a table on stdout,
// Japanese under a Japanese locale), --report=json (JSON on stdout),
// --report-json FILE (JSON into a file), for convert and batch. The texts
// themselves come from report/report.h.
#pragma once

#include <string>
#include <vector>

#include "batch/batch.h"
#include "platform/prompt.h"
#include "report/report.h"
#include "settings/settings_vars.h"

namespace quilmo {

struct ReportOptions {
  bool text = false;     // --report, --report=text
  bool json = false;     // --report=json: on stdout
  std::string jsonPath;  // --report-json FILE ("-": standard output)
  bool Wanted() const { return text || json || !jsonPath.empty(); }
  // On standard error: the table when the song itself goes to stdout.
  bool textOnStderr = false;
};

// Writes the reports the options ask for of the files (one file: the
// convert form, else the batch form, each file in the order taken). The
// JSON file is written as an output is: asked about when it exists, never
// over one of the files' inputs or outputs. False, with a line on stderr,
// when it was not written.
bool EmitReports(const ReportOptions& options, const std::vector<BatchFileResult>& files,
                 const Settings& settings, bool batch, UserPrompt& prompt);

// The --report-json path against the run's inputs and outputs: false with
// error set when it names one of them.
bool CheckReportPath(const ReportOptions& options, const std::vector<std::string>& paths,
                     std::string& error);

}  // namespace quilmo
