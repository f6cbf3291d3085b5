// The conversion report on the command line: --report (a table on stdout,
// Japanese under a Japanese locale), --report=json (JSON on stdout),
// --report-json FILE (JSON into a file), for convert and batch. The JSON is
// described by docs/report-schema.json.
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
  std::string jsonPath;  // --report-json FILE ("-": standard output)
  bool Wanted() const { return text || json || !jsonPath.empty(); }
  // On standard error: the table when the song itself goes to stdout.
  bool textOnStderr = false;
};

// One file's report: converted false when the job did not write the output
// (the report then holds nothing).
struct FileReport {
  std::string input;
  std::string output;
  bool converted = false;
  ConversionReport report;
};

// The notes of the input, and those the output kept.
int64_t NotesIn(const ConversionReport& report);
int64_t NotesKept(const ConversionReport& report);
// The warning for an output that holds no notes, and why ("every channel
// that holds notes is left out: channel 10"); empty when it holds some.
std::string NoNotesWarning(const ConversionReport& report);

std::string ReportText(const FileReport& file);
// A batch: each file's table, then the total.
std::string BatchReportText(const std::vector<FileReport>& files);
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
