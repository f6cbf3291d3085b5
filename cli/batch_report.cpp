// The reports of a batch: one per file the batch took, then the total.
#include "batch/batch.h"
#include "cli/report.h"

namespace quilmo {

bool EmitBatchReports(const ReportOptions& options, const std::vector<BatchFileResult>& files,
                      const Settings& settings, UserPrompt& prompt) {
  std::vector<FileReport> reports;
  for (const BatchFileResult& f : files) {
    FileReport r;
    r.input = f.input;
    r.output = f.output;
    r.converted = f.outcome == BatchOutcome::Converted && f.conversion != nullptr;
    if (r.converted) r.report = *f.conversion;
    reports.push_back(std::move(r));
  }
  return EmitReports(options, reports, settings, true, prompt);
}

}  // namespace quilmo
