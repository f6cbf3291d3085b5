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

// The outputs that land together: at most this many files, bytes and
// seconds after the first of them was converted.
constexpr size_t kGroupFiles = 256;
constexpr uint64_t kGroupBytes = uint64_t{64} << 20;
constexpr std::chrono::milliseconds kGroupTime{1000};
// The open files a run holds beside those open when it starts: each worker
// its input and its temporary file, and for a moment two more (the look at
// an existing output, the folder it sweeps or writes into); each output
// waiting in one of the three groups its file; the run itself a few (the
// folders the landing flushes, the settings file's lock and save).
constexpr size_t kWorkerFiles = 4;
constexpr size_t kGroupsAtOnce = 3;
constexpr size_t kRunFiles = 4;

// Workers and group sizes that fit the files this run may still open, so
// that no file fails for want of one that a single job would not need:
// fewer workers first, down to one, each group holding at least one file.
void FitOpenFiles(size_t& workers, size_t& groupFiles) {
  const size_t left = OpenFilesLeft();
  if (left == SIZE_MAX) return;
  const size_t spare = left > kRunFiles ? left - kRunFiles : 0;
  const size_t forWorkers = spare > kGroupsAtOnce ? spare - kGroupsAtOnce : 0;
  workers = std::max<size_t>(1, std::min(workers, forWorkers / kWorkerFiles));
  const size_t forGroups = spare > workers * kWorkerFiles ? spare - workers * kWorkerFiles : 0;
  groupFiles = std::max<size_t>(1, std::min(groupFiles, forGroups / kGroupsAtOnce));
}

// One file of the list: the message lines that belong to it, in order
// (each naming the file), and its result.
struct FileRun {
  std::vector<std::string> before;  // the batch's own, ahead of the conversion
  bool reached = false;             // handed to the conversion
  std::vector<std::string> lines;   // the conversion's
  BatchFileResult result;
  bool skipped = false;  // its existing output kept
  bool done = false;
};

// One conversion into run; its message lines (each naming its file) to
// emit. With group, the complete output waits there to land. An output
// that would be the settings file is refused, as the report is.
void ConvertOne(const Settings& settings, const std::string& iniPath, FileRun& run, Answer answer,
                bool reports, const ConsolePrompt::Emit& emit, CommitGroup* group = nullptr) {
  const std::string refusal = SameFileRefusal(nullptr, run.result.output, {iniPath});
  if (!refusal.empty()) {
    emit("quilmo: " + Shown(run.result.input) + ": " + refusal);
    run.result.outcome = BatchOutcome::NotConverted;
    return;
  }
  JobResult job =
      RunConversion(settings, run.result.input, run.result.output, answer, reports, emit, group);
  run.result.outcome = job.converted ? BatchOutcome::Converted : BatchOutcome::NotConverted;
  run.result.conversion = std::move(job.report);
  run.skipped = job.skipped;
}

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

// Where the files' lines go: standard output, unless a report takes it.
bool g_linesOnStderr = false;

void Show(const FileRun& run) {
  for (const std::string& line : run.before) PrintErr(line + "\n");
  for (const std::string& line : run.lines) PrintErr(line + "\n");
  // --quiet: only what went wrong.
  const bool failed = run.result.outcome != BatchOutcome::Converted && !run.skipped;
  if (CurrentLoudness() == Loudness::Quiet && !failed) return;
  if (g_linesOnStderr) {
    PrintErr(BatchFileLine(run.result, run.skipped));
  } else {
    PrintOut(BatchFileLine(run.result, run.skipped));
    FlushOut();
  }
}

// Messages of the batch itself (a path too long, a directory that cannot
// be made) come before it knows for which file's entry; they wait for it.
class BatchPrompt : public UserPrompt {
 public:
  explicit BatchPrompt(Answer answer) : answer_(answer) {}
  void ShowMessage(const Message& message) override { pending_.push_back(Line(message)); }
  bool AskYesNo(const Message&) override { return answer_ == Answer::Yes; }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(pending_);
    return out;
  }

 private:
  Answer answer_;
  std::vector<std::string> pending_;
};

void RunOneJob(Settings& settings, const std::string& iniPath, ArgumentDrop& drop, Answer answer,
               bool reports, std::vector<FileRun>& runs) {
  BatchPrompt batchPrompt(answer);
  BatchHooks hooks;
  const Settings* live = &settings;
  FileRun current;
  hooks.convert = [&](const char* input, const char* output) {
    current.result.input = input;
    current.result.output = output;
    ConvertOne(*live, iniPath, current, answer, reports,
               [](const std::string& line) { PrintErr(line + "\n"); });
    return current.result.outcome == BatchOutcome::Converted ? 0 : -1;
  };
  hooks.fileDone = [&](const BatchFileResult& result) {
    FileRun run;
    run.before = batchPrompt.Take();
    run.result = result;
    run.result.conversion = std::move(current.result.conversion);
    run.skipped = current.skipped;
    current = FileRun();
    Show(run);
    runs.push_back(std::move(run));
  };
  ConversionState state;
  ConvertDroppedFiles(state, settings, drop, batchPrompt, nullptr, &hooks);
}

void RunJobs(Settings& settings, const std::string& iniPath, ArgumentDrop& drop, Answer answer,
             int jobs, bool reports, std::vector<FileRun>& runs) {
  // The walk: names, numbers and directories as one job makes them.
  BatchPrompt batchPrompt(answer);
  BatchHooks hooks;
  bool reached = false;
  hooks.convert = [&](const char*, const char*) {
    reached = true;
    return 0;
  };
  hooks.fileDone = [&](const BatchFileResult& result) {
    FileRun run;
    run.before = batchPrompt.Take();
    run.result = result;
    run.reached = reached;
    run.done = !reached;
    reached = false;
    runs.push_back(std::move(run));
  };
  ConversionState walkState;
  const Settings snapshot = settings;  // the settings every conversion of the batch had
  ConvertDroppedFiles(walkState, settings, drop, batchPrompt, nullptr, &hooks);

  // A file waits for every earlier file that writes what it reads or
  // writes, or reads what it writes: the file that wrote each file last, and
  // the files that read it since.
  struct Access {
    size_t writer = SIZE_MAX;
    std::vector<size_t> readers;
  };
  std::unordered_map<FileKey, Access, FileKeyHash> accesses;
  std::vector<size_t> waiting(runs.size(), 0);
  std::vector<std::vector<size_t>> dependents(runs.size());
  for (size_t j = 0; j < runs.size(); ++j) {
    if (!runs[j].reached) continue;
    FileKey in = IdentifyFile(runs[j].result.input.c_str());
    FileKey out = IdentifyFile(runs[j].result.output.c_str());
    std::vector<size_t> before;
    {
      const Access& read = accesses[in];
      if (read.writer != SIZE_MAX) before.push_back(read.writer);
    }
    Access& written = accesses[out];
    if (written.writer != SIZE_MAX) before.push_back(written.writer);
    before.insert(before.end(), written.readers.begin(), written.readers.end());
    written.writer = j;
    written.readers.clear();
    if (!(in == out)) accesses[in].readers.push_back(j);
    std::sort(before.begin(), before.end());
    before.erase(std::unique(before.begin(), before.end()), before.end());
    for (size_t i : before) dependents[i].push_back(j);
    waiting[j] = before.size();
  }
  accesses.clear();

  std::mutex mutex;
  std::condition_variable changed;  // for the workers and the landing thread
  std::condition_variable shown;    // for the lines
  std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>> ready;
  size_t unfinished = 0;
  for (size_t j = 0; j < runs.size(); ++j) {
    if (!runs[j].reached) continue;
    ++unfinished;
    if (waiting[j] == 0) ready.push(j);
  }
  // The outputs converted and not yet in place, and since when: three
  // groups at once (one landing, one handed over, one filling).
  size_t workerCount = static_cast<size_t>(jobs);
  size_t groupFiles = kGroupFiles;
  FitOpenFiles(workerCount, groupFiles);
  auto pending = std::make_unique<CommitGroup>();
  auto pendingSince = std::chrono::steady_clock::now();
  // A file is done: its line may show, and the files waiting for it go on.
  auto finish = [&](size_t j) {
    runs[j].done = true;
    --unfinished;
    for (size_t k : dependents[j]) {
      if (--waiting[k] == 0) ready.push(k);
    }
  };
  // The group handed to the landing thread and not yet taken by it, and
  // whether it is landing one: the workers convert on meanwhile, and wait
  // when the group they fill is full while one is handed over, so that at
  // most three groups' temporary files (one landing, one handed over, one
  // filling) and one file for each worker exist at once.
  std::unique_ptr<CommitGroup> handed;
  bool landing = false;
  auto lander = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return handed != nullptr || unfinished == 0; });
      if (handed == nullptr) return;
      std::unique_ptr<CommitGroup> group = std::move(handed);
      landing = true;
      changed.notify_all();
      lock.unlock();
      std::vector<std::pair<size_t, bool>> landed = group->Land();
      lock.lock();
      landing = false;
      for (const auto& [j, ok] : landed) {
        if (!ok) {
          const BatchFileResult& result = runs[j].result;
          runs[j].lines.push_back(Line(Msg(MsgId::OutputWrite, result.output)));
          runs[j].result.outcome = BatchOutcome::NotConverted;
          runs[j].result.conversion = nullptr;
        }
        finish(j);
      }
      changed.notify_all();
      shown.notify_one();
    }
  };
  auto worker = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      const size_t files = pending->Files();
      const bool full =
          files >= groupFiles || pending->Bytes() >= kGroupBytes ||
          (files > 0 && std::chrono::steady_clock::now() - pendingSince >= kGroupTime);
      // A full group lands; so does any when nothing else can start, since
      // what waits may wait for it.
      if (full || (files > 0 && ready.empty())) {
        if (handed == nullptr && (!landing || full)) {
          handed = std::move(pending);
          pending = std::make_unique<CommitGroup>();
          changed.notify_all();
        } else {
          changed.wait(lock);  // for the landing thread
        }
        continue;
      }
      if (ready.empty()) {
        if (unfinished == 0) return;
        changed.wait(lock);
        continue;
      }
      size_t pick = ready.top();
      ready.pop();
      FileRun run;
      run.result = runs[pick].result;
      lock.unlock();
      std::vector<std::string> lines;
      CommitGroup mine;
      ConvertOne(
          snapshot, iniPath, run, answer, reports,
          [&](const std::string& line) { lines.push_back(line); }, &mine);
      lock.lock();
      runs[pick].lines = std::move(lines);
      runs[pick].result.conversion = std::move(run.result.conversion);
      runs[pick].result.outcome = run.result.outcome;
      runs[pick].skipped = run.skipped;
      if (mine.Files() == 0) {
        finish(pick);
        changed.notify_all();
        shown.notify_one();
        continue;
      }
      if (pending->Files() == 0) pendingSince = std::chrono::steady_clock::now();
      pending->Take(mine, pick);
    }
  };
  std::vector<std::thread> workers;
  workers.emplace_back(lander);
  for (size_t n = 0; n < workerCount; ++n) workers.emplace_back(worker);
  // The lines in list order, each as soon as its file and all before are done.
  {
    std::unique_lock<std::mutex> lock(mutex);
    for (size_t next = 0; next < runs.size(); ++next) {
      shown.wait(lock, [&] { return runs[next].done; });
      // A file that is done changes no more: shown without the lock.
      lock.unlock();
      Show(runs[next]);
      lock.lock();
    }
  }
  for (std::thread& t : workers) t.join();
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
  app.add_option("-j,--jobs", options.jobs,
                 Bilingual{"convert N files at once (needs --yes or --no); names, numbers, "
                           "messages and their order stay those of one",
                           "N ファイルを同時に変換 (--yes か --no が必要)。出力名、番号、"
                           "メッセージとその順は 1 つずつの場合と同じ"}
                     .Get())
      ->type_name("N");
  AddSettingsOptions(app, options);
  AddReportOptions(app, options);
}

int Run(const CliOptions& options) {
  if (options.operands.empty()) return UsageError(Say(MsgId::BatchNeeds));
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
  g_linesOnStderr =
      options.report.text || options.report.json || OnStandardOutput(options.report.jsonPath);
  if (jobs > 1 || options.answer != Answer::Ask || !StdinIsTerminal()) {
    RunJobs(settings, iniPath, drop, options.answer, jobs, options.report.Wanted(), runs);
  } else {
    RunOneJob(settings, iniPath, drop, options.answer, options.report.Wanted(), runs);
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
    {"FILE...", "ファイル..."},
    {"convert files as if dropped on QUILMO's window, with generated output names; TopName is "
     "saved afterwards",
     "QUILMOのウィンドウにドロップしたように出力名を作って変換し、最後に TopName を保存"},
    {"Converts the files as if dropped on QUILMO's window: in ascending order, into names made of "
     "TopName (prefix and running number), the file's name, SecName (extension) and OutDir "
     "(sub-directory); the next TopName is then written back into the settings file. One line "
     "per file as it ends, then \"N converted, M skipped, K failed\" on standard error.",
     "QUILMOのウィンドウにドロップしたようにファイルを変換します: 昇順に、TopName (先頭文字と連番)、"
     "ファイル名、SecName (拡張子)、OutDir (サブディレクトリ) から出力名を作り、最後に次の "
     "TopName を設定ファイルに書き戻します。ファイルごとに終わった時点で 1 行、最後に標準エラーに"
     "変換・スキップ・失敗の数を表示します。"},
    Declare,
    Run,
    true,
};

}  // namespace quilmo
