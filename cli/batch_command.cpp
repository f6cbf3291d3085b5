// quilmo batch FILE...: the files converted as if dropped on the window, in
// the order given, with the output names the window would give them; the
// next TopName is then saved, so that the next batch continues the numbers.
#include <cstdio>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "cli/commands.h"
#include "engine/messages.h"
#include "platform/console.h"
#include "platform/profile.h"
#include "settings/settings_messages.h"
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
  std::vector<BatchFileResult> report;
  bool saved = true;
  {
    // The settings file stays locked from reading TopName to writing it
    // back: batches that overlap take their numbers one after another, and
    // no save in between is lost.
    ProfileLock lock;
    if (!BuildSettings(options, settings, iniPath, error, &lock)) return UsageError(error);
    const bool numbered = settings.TopName[0] != '\0';

    ArgumentDrop drop(options.operands);
    ConsolePrompt prompt(options.answer);
    ConversionState state;
    ConvertDroppedFiles(state, settings, drop, prompt, &report);

    // Only TopName, as the window's exit command would store it; a batch
    // without numbers has nothing to carry on. Saved before the report, so
    // that a reader of the report that goes away takes nothing with it.
    if (numbered) {
      saved = SaveSetting(settings, *FindSetting("OutSet", "TopName"), iniPath.c_str());
      if (!saved) WriteConsoleLine(WithPath(kMsgSettingsUnwritable, iniPath.c_str()).c_str());
    }
  }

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
  // A closed standard output (a pipe whose reader left) costs the report
  // only: the files and TopName are done by now.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    WriteConsoleLine("quilmo: standard output is closed: the report was not written");
  }
  return allConverted && saved ? kExitOk : kExitFailed;
}

}  // namespace quilmo
