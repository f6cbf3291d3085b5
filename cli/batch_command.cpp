// quilmo batch FILE...: the files converted as if dropped on the window, with
// the output names the window would give them; the next TopName is then
// saved, so that the next batch continues the numbers. Each file's line
// comes as that file's output is in place, and every message line names its
// file.
//
// The batch first walks the list as it always does (order, names, numbers,
// directories) with the conversions held back, then N workers (--jobs N, 1
// without it) convert one file each at a time, and the lines are shown in
// list order as soon as every file before is done: the same names,
// numbers, messages and order as one job gives. A file waits for every
// earlier file that writes the file it reads or writes, or reads the file
// it writes, whatever the paths' spelling.
//
// The outputs land in groups: each is written complete into its temporary
// file, and a group (bounded in files, bytes and time) is flushed to the
// disk at once, renamed into place and its directories flushed once. A
// question on the terminal keeps the one-job walk with each output
// replaced as its conversion ends.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <CLI/CLI.hpp>

#include "batch/batch.h"
#include "cli/batch_jobs.h"
#include "cli/batch_lines.h"
#include "cli/commands.h"
#include "cli/job.h"
#include "cli/output.h"
#include "cli/report.h"
#include "cli/say.h"
#include "cli/whole_file.h"
#include "engine/report.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "settings/setting_rules.h"
#include "settings/settings_table.h"

namespace quilmo {
namespace {

// Every file's output would be the file itself: no TopName, no OutDir,
// and SecName empty or each file's own extension.
bool EveryOutputIsItsInput(const Settings& settings, const std::vector<std::string>& paths) {
  if (settings.TopName[0] != '\0' || settings.OutDir[0] != '\0') return false;
  const std::string secName(settings.SecName, strnlen(settings.SecName, sizeof settings.SecName));
  for (const std::string& path : paths) {
    // A path too long is left out with its own line.
    if (path.size() >= static_cast<size_t>(kPathSize)) return false;
    if (!secName.empty() && SplitPath(path.c_str()).extension != secName) return false;
  }
  return true;
}

// --jobs N: 1 to 256, and more than 1 only with an answer given.
bool ReadJobs(const CliOptions& options, int& jobs, std::string& error) {
  jobs = 1;
  if (options.jobs.empty()) return true;
  const std::string& t = options.jobs;
  if (t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) {
    error = Say(MsgId::OptionTakesNumber, "--jobs", t.c_str());
    return false;
  }
  jobs = std::stoi(t);
  if (jobs < 1 || jobs > 256) {
    error = Say(MsgId::JobsRange, jobs);
    return false;
  }
  if (jobs > 1 && options.answer == Answer::Ask) {
    error = Say(MsgId::JobsNeedAnswer);
    return false;
  }
  return true;
}

void Declare(CLI::App& app, CliOptions& options) {
  AddAnswerOptions(app, options);
  app.add_option("-j,--jobs", options.jobs, Text(MsgId::HelpOptJobs))->type_name("N");
  AddSettingsOptions(app, options);
  AddReportOptions(app, options);
}

int Run(const CliOptions& options) {
  int jobs = 1;
  std::string jobsError;
  if (!ReadJobs(options, jobs, jobsError)) return UsageError(jobsError);
  Settings settings;
  std::string iniPath, error;
  std::vector<FileRun> runs;
  bool saved = true;
  const SettingRow& topRow = *FindSetting("OutSet", "TopName");
  // The settings file is locked only around reading TopName and saving
  // numbers, never while a file converts or a question waits on the
  // terminal: the batch reserves a number for every file it was given,
  // saved before the first conversion, so that a batch that starts
  // meanwhile numbers behind them.
  ProfileLock lock;
  int folderError = 0;
  if (!BuildSettings(options, settings, iniPath, error)) return UsageError(error);
  std::vector<std::string> named = options.operands;
  named.push_back(iniPath);
  if (!CheckReportPath(options.report, named, error)) return UsageError(error);
  // Nothing could convert: said once, and nothing made, not even the
  // settings folder.
  if (EveryOutputIsItsInput(settings, options.operands)) {
    SayLine(Say(MsgId::BatchSameNames));
    return kExitUsage;
  }
  const bool numbered = settings.TopName[0] != '\0';
  if (numbered && !LockAndReread(options, settings, iniPath, error, lock, &folderError)) {
    if (!lock.Failed()) return UsageError(error);
    PrintErr("quilmo: " + error + "\n");
    return kExitFailed;
  }
  Settings reserved = settings;
  if (numbered) {
    NumberingState numbering = ReadNumbering(settings.TopName);
    numbering.number = static_cast<int32_t>(
        (numbering.number + options.operands.size() % static_cast<size_t>(numbering.limit)) %
        static_cast<size_t>(numbering.limit));
    std::snprintf(reserved.TopName, sizeof reserved.TopName, "%s",
                  FormatNumbered(numbering).c_str());
    // A number is never used before its reservation is saved: the next
    // batch would give it again.
    if (!SaveSetting(reserved, topRow, iniPath.c_str())) {
      const int saveError = folderError != 0 ? folderError : LastFileError();
      SayError(Msg(MsgId::SettingsNotSaved, iniPath, saveError));
      return kExitFailed;
    }
    // A TopName edited by hand that the output dialog would refuse still
    // numbers, as the window does: said with the names it gives.
    if (CheckSettingValue(topRow, settings.TopName).fault == ValueFault::TopNameShape) {
      const std::string setting = std::string("OutSet.TopName=") + settings.TopName;
      SayWarning(iniPath + ": " +
                 Say(MsgId::BatchOddTopName, setting.c_str(), Text(MsgId::TopNameShape),
                     FormatNumbered(ReadNumbering(settings.TopName)).c_str(),
                     FormatNumbered(ReadNumbering(reserved.TopName)).c_str()));
    }
  }
  lock.Unlock();

  ArgumentDrop drop(options.operands);
  // A report on standard output keeps it for itself.
  const bool linesOnStderr =
      options.report.text || options.report.json || OnStandardOutput(options.report.jsonPath);
  if (jobs > 1 || options.answer != Answer::Ask || !StdinIsTerminal()) {
    RunJobs(settings, iniPath, drop, options.answer, jobs, options.report.Wanted(), linesOnStderr,
            runs);
  } else {
    RunOneJob(settings, iniPath, drop, options.answer, options.report.Wanted(), linesOnStderr, runs);
  }

  // Only TopName, as the window's exit command would store it; a batch
  // without numbers has nothing to carry on. The number the batch ends
  // with replaces the reserved one unless another batch has reserved
  // behind it meanwhile. Saved before the closing lines, so that a reader
  // that goes away takes nothing with it.
  if (numbered) {
    ProfileLock again;
    int saveError = 0;  // the system's reason, for the message
    if (!again.Lock(iniPath.c_str(), SayWaitingForLock)) {
      saved = false;
    } else {
      char stored[kSettingTextMax + 1] = {};
      ProfileReading(iniPath.c_str()).Get("OutSet", "TopName", "", stored, sizeof stored);
      if (std::strcmp(stored, reserved.TopName) == 0) {
        saved = SaveSetting(settings, topRow, iniPath.c_str());
        if (!saved) saveError = LastFileError();
      }
    }
    if (!saved) SayError(Msg(MsgId::SettingsUnwritable, iniPath, saveError));
  }
  // A file whose existing output was kept (--no) is no failure.
  size_t converted = 0, skipped = 0, failed = 0;
  for (const FileRun& run : runs) {
    if (run.result.outcome == BatchOutcome::Converted) {
      ++converted;
    } else if (run.skipped) {
      ++skipped;
    } else {
      ++failed;
    }
  }
  bool allConverted = failed == 0 && runs.size() == options.operands.size();
  if (options.report.Wanted()) {
    std::vector<BatchFileResult> results;
    for (const FileRun& run : runs) results.push_back(run.result);
    FlushOut();
    ConsolePrompt prompt(options.answer);
    if (!EmitBatchReports(options.report, results, settings, prompt)) allConverted = false;
  }
  // A closed standard output (a pipe whose reader left) costs the lines
  // only: the files and TopName are done by now.
  FlushOut();
  if (StandardOutputError() != 0 && !StandardOutputReaderLeft()) {
    SayLine(Say(MsgId::BatchLinesLost));
    ForgetStandardOutputError();
  }
  if (CurrentLoudness() != Loudness::Quiet) {
    SayLine(Say(MsgId::BatchSummary, converted, skipped, failed));
  }
  return allConverted && saved ? kExitOk : kExitFailed;
}

}  // namespace

const CommandSpec kBatchCommand = {
    "batch",
    MsgId::HelpOperandsFiles,
    MsgId::HelpBatchSummary,
    MsgId::HelpBatchAbout,
    Declare,
    Run,
    // Its operands: one FILE or more.
    1,
    -1,
    MsgId::BatchNeeds,
    true,
};

}  // namespace quilmo
