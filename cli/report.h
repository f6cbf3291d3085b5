// The conversion report on the command line: --report (a table on stdout,
// Japanese under a Japanese locale), --report=json (JSON on stdout),
// --report-json FILE (JSON into a file), for convert and batch; and the
// time range of roll (--from, --to). The JSON is described by
// docs/report-schema.json.
#pragma once

#include <string>
#include <vector>

#include "engine/report.h"
#include "platform/prompt.h"
#include "settings/settings_vars.h"

namespace quilmo {

struct ReportOptions {
  bool text = false;     // --report, --report=text
  bool json = false;     // --report=json: on stdout
  std::string jsonPath;  // --report-json FILE
  double from = 0;       // roll: --from SECONDS
  double to = -1;        // roll: --to SECONDS; below 0 the end of the song
  std::string pngPath;   // roll: --png FILE, the picture as PNG as well
  bool Wanted() const { return text || json || !jsonPath.empty(); }
};

// Takes one of the options above, as NAME and VALUE (--report's value is
// text or json); false with error set for a bad value, or without it for a
// name that is none of them.
bool ApplyReportOption(const std::string& name, const std::string& value, ReportOptions& options,
                       std::string& error);

// One file's report: converted false when the job did not write the output
// (the report then holds nothing).
struct FileReport {
  std::string input;
  std::string output;
  bool converted = false;
  ConversionReport report;
};

// LC_ALL, else LC_MESSAGES, else LANG, starting with "ja".
bool JapaneseLocale();

std::string ReportText(const FileReport& file, bool japanese);
// A batch: each file's table, then the total.
std::string BatchReportText(const std::vector<FileReport>& files, bool japanese);
std::string ReportJson(const FileReport& file, const Settings& settings);
std::string BatchReportJson(const std::vector<FileReport>& files, const Settings& settings);

// Writes the reports the options ask for (one file: the convert form, else
// the batch form). The JSON file is written as an output is: asked about
// when it exists, never over one of the files' inputs or outputs. False,
// with a line on stderr, when it was not written.
bool EmitReports(const ReportOptions& options, const std::vector<FileReport>& files,
                 const Settings& settings, bool batch, UserPrompt& prompt);

// The --report-json path against the run's inputs and outputs: false with
// error set when it names one of them.
bool CheckReportPath(const ReportOptions& options, const std::vector<std::string>& paths,
                     std::string& error);

struct BatchFileResult;  // batch/batch.h

// EmitReports for the files of a batch, in the order it took them.
bool EmitBatchReports(const ReportOptions& options, const std::vector<BatchFileResult>& files,
                      const Settings& settings, UserPrompt& prompt);

}  // namespace quilmo
