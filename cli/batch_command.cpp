// quilmo batch FILE...: the files converted as if dropped on the window, with
// the output names the window would give them; the next TopName is then
// saved, so that the next batch continues the numbers. Each file's line
// comes as that file's output is in place, and every message line names its
// file.
//
// The scheduler, the reservation of the numbers and the order of the lines
// are the batch library's (batch/batch_jobs.h); here are what it asks of the
// command line: a file's conversion (the command line's job, each output
// held back to land in a group with others, or replaced as its conversion
// ends when a question on the terminal keeps one job), the landing, the
// lines on the console and the settings file that keeps TopName.
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "batch/batch.h"
#include "batch/batch_jobs.h"
#include "batch/batch_lines.h"
#include "cli/commands.h"
#include "cli/job.h"
#include "cli/output.h"
#include "cli/report.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/whole_file.h"
#include "settings/settings_table.h"

namespace quilmo {
namespace {

// The command line's part of a batch: each file converted by the
// command line's job, an output held back in a group of its own until it
// lands with others, the lines on the console.
class ConsoleWork : public BatchWork {
 public:
  ConsoleWork(const std::string& iniPath, Answer answer, bool reports, bool linesOnStderr)
      : iniPath_(iniPath), answer_(answer), reports_(reports), linesOnStderr_(linesOnStderr) {}

  // An output that would be the settings file is refused, as the report is.
  void Convert(const Settings& settings, FileRun& run, const Emit& emit, Hold* hold) override {
    const std::string refusal = SameFileRefusal(nullptr, run.result.output, {iniPath_});
    if (!refusal.empty()) {
      emit(quilmo::Line(run.result.input, refusal));
      run.result.outcome = BatchOutcome::NotConverted;
      return;
    }
    CommitGroup group;
    JobResult job = RunConversion(settings, run.result.input, run.result.output, answer_, reports_,
                                  emit, hold != nullptr ? &group : nullptr);
    run.result.outcome = job.converted ? BatchOutcome::Converted : BatchOutcome::NotConverted;
    run.result.conversion = std::move(job.report);
    run.skipped = job.skipped;
    if (hold != nullptr) held_.Keep(group, *hold);
  }

  std::vector<bool> Land(const std::vector<size_t>& files) override { return held_.Land(files); }

  std::string Line(const Message& message) override { return quilmo::Line(message); }

  void Say(const std::string& line) override { PrintErr(line + "\n"); }

  // On standard output, or with linesOnStderr (a report takes standard
  // output) on standard error; with --quiet only what went wrong.
  void ShowFile(const FileRun& run) override {
    const bool failed = run.result.outcome != BatchOutcome::Converted && !run.skipped;
    if (CurrentLoudness() == Loudness::Quiet && !failed) return;
    if (linesOnStderr_) {
      PrintErr(BatchFileLine(run.result, run.skipped));
    } else {
      PrintOut(BatchFileLine(run.result, run.skipped));
      FlushOut();
    }
  }

 private:
  const std::string& iniPath_;
  Answer answer_;
  bool reports_;
  bool linesOnStderr_;
  HeldOutputs held_;
};

// The settings file as the batch keeps TopName in it; each failure said
// here, with the status the command ends with.
class SettingsFileNumbers : public NumberStore {
 public:
  SettingsFileNumbers(const CliOptions& options, const std::string& iniPath)
      : options_(options), iniPath_(iniPath), topRow_(*FindSetting("OutSet", "TopName")) {}

  bool LockAndRead(Settings& settings) override {
    std::string error;
    if (LockAndReread(options_, settings, iniPath_, error, reserving_, &folderError_)) return true;
    if (!reserving_.Failed()) {
      status_ = UsageError(error);
    } else {
      SayLine(error);
      status_ = kExitFailed;
    }
    return false;
  }

  bool SaveReservation(const Settings& read, const Settings& reserved) override {
    if (!SaveSetting(reserved, topRow_, iniPath_.c_str())) {
      const int saveError = folderError_ != 0 ? folderError_ : LastFileError();
      SayError(Msg(MsgId::SettingsNotSaved, iniPath_, saveError));
      status_ = kExitFailed;
      return false;
    }
    const std::string odd = OddTopNameWarning(read, reserved);
    if (!odd.empty()) SayWarning(iniPath_ + ": " + odd);
    return true;
  }

  bool LockAndReadTopName(std::string& stored) override {
    if (!ending_.Lock(iniPath_.c_str(), SayWaitingForLock)) {
      SayError(Msg(MsgId::SettingsUnwritable, iniPath_, 0));
      return false;
    }
    char text[kSettingTextMax + 1] = {};
    ProfileReading(iniPath_.c_str()).Get("OutSet", "TopName", "", text, sizeof text);
    stored = text;
    return true;
  }

  // Only TopName, as the window's exit command would store it.
  bool SaveTopName(const Settings& settings) override {
    if (SaveSetting(settings, topRow_, iniPath_.c_str())) return true;
    SayError(Msg(MsgId::SettingsUnwritable, iniPath_, LastFileError()));
    return false;
  }

  void Unlock() override {
    reserving_.Unlock();
    ending_.Unlock();
  }

  // The status of a batch that reserved no number.
  int Status() const { return status_; }

 private:
  const CliOptions& options_;
  const std::string& iniPath_;
  const SettingRow& topRow_;
  ProfileLock reserving_, ending_;
  int folderError_ = 0;
  int status_ = kExitFailed;
};

struct BatchOptions : OwnOptions {
  std::string jobs;  // --jobs N: files converted at once, as given
};

void Declare(CLI::App& app, CliOptions& options, OwnOptions& own) {
  AddAnswerOptions(app, options);
  app.add_option("-j,--jobs", static_cast<BatchOptions&>(own).jobs, Text(MsgId::HelpOptJobs))
      ->type_name("N");
  AddSettingsOptions(app, options);
  AddReportOptions(app, options);
}

int Run(const CliOptions& options, const OwnOptions& own) {
  const std::string& jobsText = static_cast<const BatchOptions&>(own).jobs;
  int jobs = 1;
  std::string jobsError;
  if (!ReadJobCount(jobsText, options.answer != Answer::Ask, jobs, jobsError)) {
    return UsageError(jobsError);
  }
  Settings settings;
  std::string iniPath, error;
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

  ListDrop drop(options.operands);
  // A report on standard output keeps it for itself.
  const bool linesOnStderr =
      options.report.text || options.report.json || OnStandardOutput(options.report.jsonPath);
  ConsoleWork work(iniPath, options.answer, options.report.Wanted(), linesOnStderr);
  SettingsFileNumbers numbers(options, iniPath);
  // A question on the terminal keeps one job.
  const bool oneJob = jobs == 1 && options.answer == Answer::Ask && StdinIsTerminal();
  JobLimits limits;
  limits.jobs = jobs;
  if (!oneJob) limits.openFilesLeft = OpenFilesLeft();
  // TopName is saved before the closing lines, so that a reader that goes
  // away takes nothing with it.
  BatchRun batch = RunBatch(settings, drop, oneJob, limits, work, numbers);
  if (!batch.reserved) return numbers.Status();
  const std::vector<FileRun>& runs = batch.runs;
  const bool saved = batch.saved;

  std::vector<BatchFileResult> results;
  std::vector<bool> skipped;
  for (const FileRun& run : runs) {
    results.push_back(run.result);
    skipped.push_back(run.skipped);
  }
  const BatchCounts counts = CountOutcomes(results, skipped);
  bool allConverted = counts.failed == 0 && runs.size() == options.operands.size();
  if (options.report.Wanted()) {
    FlushOut();
    ConsolePrompt prompt(options.answer);
    if (!EmitReports(options.report, results, settings, true, prompt)) allConverted = false;
  }
  // A closed standard output (a pipe whose reader left) costs the lines
  // only: the files and TopName are done by now.
  FlushOut();
  if (StandardOutputError() != 0 && !StandardOutputReaderLeft()) {
    SayLine(Say(MsgId::BatchLinesLost));
    ForgetStandardOutputError();
  }
  if (CurrentLoudness() != Loudness::Quiet) {
    SayLine(Say(MsgId::BatchSummary, counts.converted, counts.skipped, counts.failed));
  }
  return allConverted && saved ? kExitOk : kExitFailed;
}

}  // namespace

const CommandSpec kBatchCommand = {
    "batch",
    MsgId::HelpOperandsFiles,
    MsgId::HelpBatchSummary,
    MsgId::HelpBatchAbout,
    MakeOwn<BatchOptions>,
    Declare,
    Run,
    // Its operands: one FILE or more.
    1,
    -1,
    MsgId::BatchNeeds,
    true,
};

}  // namespace quilmo
