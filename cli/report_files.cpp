// Where the reports go: the table on stdout (or stderr), the JSON on stdout
// or into its file, written as an output is; for a batch, one report per
// file the batch took, then the total.
#include "cli/report.h"

#include "batch/batch.h"
#include "cli/output.h"
#include "platform/whole_file.h"
#include "messages/messages.h"

namespace quilmo {

bool CheckReportPath(const ReportOptions& options, const std::vector<std::string>& paths,
                     std::string& error) {
  if (options.jsonPath.empty()) return true;
  error = SameFileRefusal("--report-json", options.jsonPath, paths);
  return error.empty();
}

bool EmitReports(const ReportOptions& options, const std::vector<BatchFileResult>& results,
                 const Settings& settings, bool batch, UserPrompt& prompt) {
  if (results.empty()) return true;
  std::vector<FileReport> files;
  for (const BatchFileResult& f : results) {
    FileReport r{f.input, f.output, f.outcome == BatchOutcome::Converted && f.conversion, {}};
    if (r.converted) r.report = *f.conversion;
    files.push_back(std::move(r));
  }
  if (options.text) {
    std::string text = batch ? BatchReportText(files) : ReportText(files[0]);
    if (options.textOnStderr) {
      PrintErr(text);
    } else {
      PrintOut(text);
    }
  }
  std::string json;
  if (options.json || !options.jsonPath.empty()) {
    json = batch ? BatchReportJson(files, settings) : ReportJson(files[0], settings);
  }
  if (options.json || options.jsonPath == "-") PrintOut(json);
  FlushOut();
  if (options.jsonPath.empty() || options.jsonPath == "-") return true;
  // The batch's outputs are known only now: the report never goes over one.
  std::vector<std::string> paths;
  for (const FileReport& f : files) {
    paths.push_back(f.input);
    paths.push_back(f.output);
  }
  // A pipe or a terminal named as a file of the process's own (/dev/stdout)
  // takes the report as "-" does.
  std::string error;
  if (OwnStream(options.jsonPath) < 0 && !CheckReportPath(options, paths, error)) {
    SayLine(error);
    return false;
  }
  // A report kept as it was (--no) is no failure; one that failed is said.
  return Deliver(options.jsonPath, json, prompt) != Written::Failed;
}

}  // namespace quilmo
