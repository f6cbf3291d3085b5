// quilmo batch FILE...: the files converted as if dropped on the window, in
// the order given, with the output names the window would give them; the
// next TopName is then saved, so that the next batch continues the numbers.
#include <cstdio>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "cli/commands.h"
#include "platform/profile.h"
#include "settings/settings_table.h"

namespace quilmo {
namespace {

// The arguments as a drop: their number and each one in the order given.
class ArgumentDrop : public DropSource {
 public:
  explicit ArgumentDrop(const std::vector<std::string>& paths) : paths_(paths) {}
  uint32_t Count() override { return static_cast<uint32_t>(paths_.size()); }
  uint32_t Path(uint32_t i, char* slot, uint32_t size) override {
    const std::string& path = paths_[i];
    if (size > 0) std::snprintf(slot, size, "%s", path.c_str());
    return static_cast<uint32_t>(path.size());
  }
  void Finish() override {}

 private:
  const std::vector<std::string>& paths_;
};

const char* Describe(BatchOutcome outcome) {
  switch (outcome) {
    case BatchOutcome::Converted:
      return "converted";
    case BatchOutcome::NotConverted:
      return "not converted";
    case BatchOutcome::PathTooLong:
      return "left out: path longer than 259 bytes";
    case BatchOutcome::DirectoryFailed:
      return "not converted: output directory could not be created, batch stopped";
    case BatchOutcome::NotReached:
      break;
  }
  return "not converted: batch stopped before this file";
}

}  // namespace

int RunBatchCommand(const CliOptions& options) {
  if (options.operands.empty()) return UsageError("batch needs at least one FILE");
  Settings settings;
  std::string iniPath, error;
  if (!BuildSettings(options, settings, iniPath, error)) return UsageError(error);
  const bool numbered = settings.TopName[0] != '\0';

  ArgumentDrop drop(options.operands);
  ConsolePrompt prompt(options.answer);
  ConversionState state;
  ConversionReport counting;
  if (options.report.Wanted()) state.report = &counting;
  std::vector<BatchFileResult> report;
  ConvertDroppedFiles(state, settings, drop, prompt, &report);

  bool allConverted = report.size() == options.operands.size();
  for (const BatchFileResult& file : report) {
    if (file.outcome != BatchOutcome::Converted) allConverted = false;
    if (file.output.empty()) {
      std::printf("%s: %s\n", file.input.c_str(), Describe(file.outcome));
    } else {
      std::printf("%s -> %s: %s\n", file.input.c_str(), file.output.c_str(),
                  Describe(file.outcome));
    }
  }
  std::fflush(stdout);
  if (options.report.Wanted() && !EmitBatchReports(options.report, report, settings)) {
    allConverted = false;
  }

  // Only TopName, as the window's exit command would store it; a batch
  // without numbers has nothing to carry on.
  if (numbered && !iniPath.empty()) {
    const SettingRow* row = FindSetting("OutSet", "TopName");
    WriteProfileString(row->section, row->key, FormatSettingValue(settings, *row).c_str(),
                       iniPath.c_str());
  }
  return allConverted ? kExitOk : kExitFailed;
}

}  // namespace quilmo
