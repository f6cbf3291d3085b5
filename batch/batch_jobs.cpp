// The scheduler of a batch (batch/batch_jobs.h). A file waits for every
// earlier file that writes the file it reads or writes, or reads the file it
// writes, whatever the paths' spelling.
#include "batch/batch_jobs.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "batch/batch.h"
#include "messages/messages.h"
#include "settings/settings_table.h"
#include "settings/setting_rules.h"
#include "platform/files.h"

namespace quilmo {
namespace {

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
void FitOpenFiles(size_t left, size_t& workers, size_t& groupFiles) {
  if (left == SIZE_MAX) return;
  const size_t spare = left > kRunFiles ? left - kRunFiles : 0;
  const size_t forWorkers = spare > kGroupsAtOnce ? spare - kGroupsAtOnce : 0;
  workers = std::max<size_t>(1, std::min(workers, forWorkers / kWorkerFiles));
  const size_t forGroups = spare > workers * kWorkerFiles ? spare - workers * kWorkerFiles : 0;
  groupFiles = std::max<size_t>(1, std::min(groupFiles, forGroups / kGroupsAtOnce));
}

// A file's message lines, then its line.
void Show(BatchWork& work, const FileRun& run) {
  for (const std::string& line : run.before) work.Say(line);
  for (const std::string& line : run.lines) work.Say(line);
  work.ShowFile(run);
}

// Messages of the batch itself (a path too long, a directory that cannot
// be made) come before it knows for which file's entry; they wait for it.
// The walk asks nothing.
class WalkPrompt : public UserPrompt {
 public:
  explicit WalkPrompt(BatchWork& work) : work_(work) {}
  void ShowMessage(const Message& message) override { pending_.push_back(work_.Line(message)); }
  bool AskYesNo(const Message&) override { return false; }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(pending_);
    return out;
  }

 private:
  BatchWork& work_;
  std::vector<std::string> pending_;
};

// Outputs converted and waiting to land together, by their files' places.
struct Group {
  std::vector<size_t> files;
  uint64_t bytes = 0;
};

}  // namespace

void HeldOutputs::Keep(CommitGroup& group, Hold& hold) {
  if (group.Files() == 0) return;
  hold.held = true;
  hold.bytes = group.Bytes();
  auto mine = std::make_unique<CommitGroup>();
  mine->Take(group, hold.file);
  std::lock_guard<std::mutex> lock(mutex_);
  held_[hold.file] = std::move(mine);
}

std::vector<bool> HeldOutputs::Land(const std::vector<size_t>& files) {
  CommitGroup group;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t file : files) {
      auto it = held_.find(file);
      if (it == held_.end()) continue;
      group.Take(*it->second, file);
      held_.erase(it);
    }
  }
  // A file lands when each of its outputs did.
  std::unordered_map<size_t, bool> landed;
  for (const auto& [file, ok] : group.Land()) {
    auto entry = landed.emplace(file, ok);
    if (!ok) entry.first->second = false;
  }
  std::vector<bool> out;
  for (size_t file : files) {
    auto it = landed.find(file);
    out.push_back(it != landed.end() && it->second);
  }
  return out;
}

void RunOneJob(Settings& settings, DropSource& drop, BatchWork& work, std::vector<FileRun>& runs) {
  WalkPrompt walkPrompt(work);
  BatchHooks hooks;
  const Settings* live = &settings;
  FileRun current;
  hooks.convert = [&](const char* input, const char* output) {
    current.result.input = input;
    current.result.output = output;
    work.Convert(
        *live, current, [&](const std::string& line) { work.Say(line); }, nullptr);
    return current.result.outcome == BatchOutcome::Converted ? 0 : -1;
  };
  hooks.fileDone = [&](const BatchFileResult& result) {
    FileRun run;
    run.before = walkPrompt.Take();
    run.reached = !current.result.input.empty();
    run.result = result;
    run.result.conversion = std::move(current.result.conversion);
    run.skipped = current.skipped;
    run.done = true;
    current = FileRun();
    Show(work, run);
    runs.push_back(std::move(run));
  };
  ConversionState state;
  ConvertDroppedFiles(state, settings, drop, walkPrompt, nullptr, &hooks);
}

void RunJobs(Settings& settings, DropSource& drop, const JobLimits& limits, BatchWork& work,
             std::vector<FileRun>& runs) {
  // The walk: names, numbers and directories as one job makes them.
  WalkPrompt walkPrompt(work);
  BatchHooks hooks;
  bool reached = false;
  hooks.convert = [&](const char*, const char*) {
    reached = true;
    return 0;
  };
  hooks.fileDone = [&](const BatchFileResult& result) {
    FileRun run;
    run.before = walkPrompt.Take();
    run.result = result;
    run.reached = reached;
    run.done = !reached;
    reached = false;
    runs.push_back(std::move(run));
  };
  ConversionState walkState;
  const Settings snapshot = settings;  // the settings every conversion of the batch had
  ConvertDroppedFiles(walkState, settings, drop, walkPrompt, nullptr, &hooks);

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
  size_t workerCount = static_cast<size_t>(std::max(1, limits.jobs));
  size_t groupFiles = std::max<size_t>(1, limits.groupFiles);
  FitOpenFiles(limits.openFilesLeft, workerCount, groupFiles);
  auto pending = std::make_unique<Group>();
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
  std::unique_ptr<Group> handed;
  bool landing = false;
  auto lander = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return handed != nullptr || unfinished == 0; });
      if (handed == nullptr) return;
      std::unique_ptr<Group> group = std::move(handed);
      landing = true;
      changed.notify_all();
      lock.unlock();
      std::vector<bool> landed = work.Land(group->files);
      lock.lock();
      landing = false;
      for (size_t n = 0; n < group->files.size(); ++n) {
        const size_t j = group->files[n];
        if (n >= landed.size() || !landed[n]) {
          runs[j].lines.push_back(work.Line(Msg(MsgId::OutputWrite, runs[j].result.output)));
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
      const size_t files = pending->files.size();
      const bool full =
          files >= groupFiles || pending->bytes >= limits.groupBytes ||
          (files > 0 && std::chrono::steady_clock::now() - pendingSince >= limits.groupTime);
      // A full group lands; so does any when nothing else can start, since
      // what waits may wait for it.
      if (full || (files > 0 && ready.empty())) {
        if (handed == nullptr && (!landing || full)) {
          handed = std::move(pending);
          pending = std::make_unique<Group>();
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
      Hold hold;
      hold.file = pick;
      work.Convert(
          snapshot, run, [&](const std::string& line) { lines.push_back(line); }, &hold);
      lock.lock();
      runs[pick].lines = std::move(lines);
      runs[pick].result.conversion = std::move(run.result.conversion);
      runs[pick].result.outcome = run.result.outcome;
      runs[pick].skipped = run.skipped;
      if (!hold.held) {
        finish(pick);
        changed.notify_all();
        shown.notify_one();
        continue;
      }
      // The group filled up while this file converted: it is handed over
      // first (the file stays in the worker's own count meanwhile), so that
      // no group holds more than its files.
      while (pending->files.size() >= groupFiles) {
        if (handed == nullptr) {
          handed = std::move(pending);
          pending = std::make_unique<Group>();
          changed.notify_all();
        } else {
          changed.wait(lock);  // for the landing thread
        }
      }
      if (pending->files.empty()) pendingSince = std::chrono::steady_clock::now();
      pending->files.push_back(pick);
      pending->bytes += hold.bytes;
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
      Show(work, runs[next]);
      lock.lock();
    }
  }
  for (std::thread& t : workers) t.join();
}

BatchRun RunBatch(Settings& settings, DropSource& drop, bool oneJob, const JobLimits& limits,
                  BatchWork& work, NumberStore& store) {
  BatchRun run;
  // The settings file is locked only around reading TopName and saving
  // numbers, never while a file converts or a question waits on the
  // terminal: the batch reserves a number for every file it was given,
  // saved before the first conversion, so that a batch that starts
  // meanwhile numbers behind them.
  const bool numbered = settings.TopName[0] != '\0';
  Settings reserved = settings;
  if (numbered) {
    if (!store.LockAndRead(settings)) {
      run.reserved = false;
      return run;
    }
    reserved = settings;
    std::snprintf(reserved.TopName, sizeof reserved.TopName, "%s",
                  FormatNumbered(Advance(ReadNumbering(settings.TopName), drop.Count())).c_str());
    // A number is never used before its reservation is saved: the next
    // batch would give it again.
    if (!store.SaveReservation(settings, reserved)) {
      store.Unlock();
      run.reserved = false;
      return run;
    }
    store.Unlock();
  }

  if (oneJob) {
    RunOneJob(settings, drop, work, run.runs);
  } else {
    RunJobs(settings, drop, limits, work, run.runs);
  }

  // The number the batch ends with replaces the reserved one unless
  // another batch has reserved behind it meanwhile.
  if (numbered) {
    std::string stored;
    if (!store.LockAndReadTopName(stored)) {
      run.saved = false;
    } else if (stored == reserved.TopName) {
      run.saved = store.SaveTopName(settings);
    }
    store.Unlock();
  }
  return run;
}

bool ReadJobCount(const std::string& text, bool answerGiven, int& jobs, std::string& error) {
  jobs = 1;
  if (text.empty()) return true;
  if (text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    error = Say(MsgId::OptionTakesNumber, "--jobs", text.c_str());
    return false;
  }
  jobs = std::stoi(text);
  if (jobs < 1 || jobs > 256) {
    error = Say(MsgId::JobsRange, jobs);
    return false;
  }
  if (jobs > 1 && !answerGiven) {
    error = Say(MsgId::JobsNeedAnswer);
    return false;
  }
  return true;
}

std::string OddTopNameWarning(const Settings& read, const Settings& reserved) {
  const SettingRow& topName = *FindSetting("OutSet", "TopName");
  if (CheckSettingValue(topName, read.TopName).fault != ValueFault::TopNameShape) return {};
  const std::string setting = std::string("OutSet.TopName=") + read.TopName;
  return Say(MsgId::BatchOddTopName, setting.c_str(), Text(MsgId::TopNameShape),
             FormatNumbered(ReadNumbering(read.TopName)).c_str(),
             FormatNumbered(ReadNumbering(reserved.TopName)).c_str());
}

}  // namespace quilmo
