// The scheduler of a batch (cli/batch_jobs.h). A file waits for every
// earlier file that writes the file it reads or writes, or reads the file it
// writes, whatever the paths' spelling.
#include "cli/batch_jobs.h"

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

#include "batch/batch.h"
#include "cli/batch_lines.h"
#include "cli/job.h"
#include "cli/output.h"
#include "cli/report.h"
#include "cli/say.h"
#include "engine/report.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/whole_file.h"
#include "settings/setting_rules.h"
#include "settings/settings_table.h"

namespace quilmo {
namespace {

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

// A file's message lines, then its line: on standard output, or with
// linesOnStderr (a report takes standard output) on standard error.
void Show(const FileRun& run, bool linesOnStderr) {
  for (const std::string& line : run.before) PrintErr(line + "\n");
  for (const std::string& line : run.lines) PrintErr(line + "\n");
  // --quiet: only what went wrong.
  const bool failed = run.result.outcome != BatchOutcome::Converted && !run.skipped;
  if (CurrentLoudness() == Loudness::Quiet && !failed) return;
  if (linesOnStderr) {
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

}  // namespace

void RunOneJob(Settings& settings, const std::string& iniPath, ArgumentDrop& drop, Answer answer,
               bool reports, bool linesOnStderr, std::vector<FileRun>& runs) {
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
    Show(run, linesOnStderr);
    runs.push_back(std::move(run));
  };
  ConversionState state;
  ConvertDroppedFiles(state, settings, drop, batchPrompt, nullptr, &hooks);
}

void RunJobs(Settings& settings, const std::string& iniPath, ArgumentDrop& drop, Answer answer,
             int jobs, bool reports, bool linesOnStderr, std::vector<FileRun>& runs) {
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
      Show(runs[next], linesOnStderr);
      lock.lock();
    }
  }
  for (std::thread& t : workers) t.join();
}

}  // namespace quilmo
