// The scheduler of a batch with a fake conversion, landing, console and
// settings file: one job and many give the same names, numbers and lines;
// the numbers are reserved before anything converts and given back only
// when no batch reserved behind; an output lands before its line shows and
// before a file that reads it converts.
#include "batch/batch_jobs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_lines.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "tests/support/smf_builder.h"

namespace quilmo::test {
namespace {

namespace fs = std::filesystem;

// What the fakes saw, in order, from every thread.
struct Log {
  std::mutex mutex;
  std::vector<std::string> events;
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(event);
  }
  // The place of the first event that starts with text, or SIZE_MAX.
  size_t Find(const std::string& text) const {
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i].compare(0, text.size(), text) == 0) return i;
    }
    return SIZE_MAX;
  }
};

std::string Base(const std::string& path) { return fs::path(path).filename().string(); }

// Each file's conversion by its name: a delay, a failure to convert or to
// land; the lines said and the file lines shown as the console would get
// them.
class FakeWork : public BatchWork {
 public:
  explicit FakeWork(Log& log) : log_(log) {}
  std::set<std::string> failConvert, failLand;
  std::map<std::string, int> delayMs;
  std::vector<std::string> said;  // the lines, in the order shown

  void Convert(const Settings& settings, FileRun& run, const Emit& emit, Hold* hold) override {
    const std::string name = Base(run.result.input);
    log_.Add("convert " + name);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      topNames_.insert(settings.TopName);
    }
    auto delay = delayMs.find(name);
    if (delay != delayMs.end()) std::this_thread::sleep_for(std::chrono::milliseconds(delay->second));
    emit("quilmo: " + name + ": read");
    if (failConvert.count(name) != 0) {
      emit("quilmo: " + name + ": no song");
      run.result.outcome = BatchOutcome::NotConverted;
      return;
    }
    run.result.outcome = BatchOutcome::Converted;
    if (hold == nullptr) {
      // Replaced as it ends: a failure to land is the conversion's own.
      if (failLand.count(name) != 0) {
        emit(Line(Msg(MsgId::OutputWrite, run.result.output)));
        run.result.outcome = BatchOutcome::NotConverted;
      }
      return;
    }
    hold->held = true;
    hold->bytes = 100;
    std::lock_guard<std::mutex> lock(mutex_);
    held_[hold->file] = name;
  }

  std::vector<bool> Land(const std::vector<size_t>& files) override {
    std::string event = "land";
    std::vector<bool> landed;
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t file : files) {
      event += " " + held_.at(file);
      landed.push_back(failLand.count(held_[file]) == 0);
      held_.erase(file);
    }
    groups.push_back(files.size());
    log_.Add(event);
    return landed;
  }

  std::string Line(const Message& message) override {
    return "quilmo: " + Base(message.file) + ": message " +
           std::to_string(static_cast<int>(message.id));
  }

  void Say(const std::string& line) override {
    said.push_back(line);
    log_.Add("say " + line);
  }

  void ShowFile(const FileRun& run) override {
    said.push_back(BatchFileLine(run.result, run.skipped));
    log_.Add("show " + Base(run.result.input));
  }

  std::vector<size_t> groups;  // the files of each landing
  // The TopNames the conversions were given.
  std::set<std::string> TopNames() const { return topNames_; }
  bool NothingHeld() const { return held_.empty(); }

 private:
  Log& log_;
  std::mutex mutex_;
  std::map<size_t, std::string> held_;
  std::set<std::string> topNames_;
};

// The settings file: TopName as stored, and what another batch stores in
// it while this one converts.
class FakeStore : public NumberStore {
 public:
  FakeStore(Log& log, std::string topName) : stored(std::move(topName)), log_(log) {}
  std::string stored;
  std::string behind;  // another batch's reservation, right after this one's
  bool failReservation = false;

  bool LockAndRead(Settings& settings) override {
    log_.Add("lock");
    std::snprintf(settings.TopName, sizeof settings.TopName, "%s", stored.c_str());
    return true;
  }
  bool SaveReservation(const Settings&, const Settings& reserved) override {
    log_.Add(std::string("reserve ") + reserved.TopName);
    if (failReservation) return false;
    stored = behind.empty() ? reserved.TopName : behind;
    return true;
  }
  bool LockAndReadTopName(std::string& text) override {
    log_.Add("lock");
    text = stored;
    return true;
  }
  bool SaveTopName(const Settings& settings) override {
    log_.Add(std::string("save ") + settings.TopName);
    stored = settings.TopName;
    return true;
  }
  void Unlock() override { log_.Add("unlock"); }

 private:
  Log& log_;
};

class BatchJobs : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quilmo-jobs-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    settings_ = StartupSettings();
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& name) const {
    return dir_.string() + kPathSeparator + name;
  }
  static std::vector<std::string> Outputs(const BatchRun& run) {
    std::vector<std::string> out;
    for (const FileRun& file : run.runs) out.push_back(Base(file.result.output));
    return out;
  }

  fs::path dir_;
  Settings settings_;
};

// How a batch is run: one job that may ask, or workers with groups of at
// most groupFiles outputs.
struct Mode {
  const char* name;
  bool oneJob;
  int jobs;
  size_t groupFiles;
};
const Mode kModes[] = {
    {"one job", true, 1, 256},
    {"1 worker", false, 1, 256},
    {"4 workers", false, 4, 256},
    {"4 workers, groups of 2", false, 4, 2},
    {"8 workers, groups of 1", false, 8, 1},
};

TEST_F(BatchJobs, OneJobAndManyGiveTheSameNamesNumbersLinesAndTopName) {
  std::snprintf(settings_.TopName, sizeof settings_.TopName, "AB998");
  // A path too long to fetch is left out first, then come bad, w, x, y
  // and z in order. It uses no number; a file that fails to convert or to
  // land uses its own.
  const std::vector<std::string> drop = {P("z.mid"), P("x.mid"), P("bad.mid"),
                                         P(std::string(300, 'l') + ".mid"), P("w.mid"),
                                         P("y.mid")};
  const std::vector<std::string> names = {"",           "AB998bad.mid", "AB999w.mid",
                                          "AB000x.mid", "AB001y.mid",   "AB002z.mid"};
  std::vector<std::string> firstLines;
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    Log log;
    FakeWork work(log);
    work.failConvert = {"bad.mid"};
    work.failLand = {"w.mid"};
    // The first files take longest, so that workers end out of order.
    work.delayMs = {{"bad.mid", 60}, {"w.mid", 30}, {"x.mid", 10}};
    FakeStore store(log, "AB998");
    Settings settings = settings_;
    ListDrop list(drop);
    JobLimits limits;
    limits.jobs = mode.jobs;
    limits.groupFiles = mode.groupFiles;
    BatchRun run = RunBatch(settings, list, mode.oneJob, limits, work, store);

    ASSERT_TRUE(run.reserved);
    EXPECT_TRUE(run.saved);
    EXPECT_EQ(Outputs(run), names);
    const std::vector<BatchOutcome> outcomes = {
        BatchOutcome::PathTooLong, BatchOutcome::NotConverted, BatchOutcome::NotConverted,
        BatchOutcome::Converted,   BatchOutcome::Converted,    BatchOutcome::Converted};
    ASSERT_EQ(run.runs.size(), outcomes.size());
    for (size_t i = 0; i < outcomes.size(); ++i) {
      EXPECT_EQ(run.runs[i].result.outcome, outcomes[i]) << i;
    }
    // Six numbers reserved (998 to 003, wrapping), five used: 003 goes back.
    EXPECT_EQ(store.stored, "AB003");
    EXPECT_EQ(settings.TopName, std::string("AB003"));
    // Every conversion had the batch's first settings.
    EXPECT_EQ(work.TopNames(), std::set<std::string>{"AB998"});
    EXPECT_TRUE(work.NothingHeld());
    // The reservation saved and the lock given up before anything
    // converts; the end saved after the last line.
    ASSERT_GE(log.events.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(log.events.begin(), log.events.begin() + 3),
              (std::vector<std::string>{"lock", "reserve AB004", "unlock"}));
    EXPECT_EQ(std::vector<std::string>(log.events.end() - 3, log.events.end()),
              (std::vector<std::string>{"lock", "save AB003", "unlock"}));

    if (firstLines.empty()) {
      firstLines = work.said;
      const std::string outputWrite =
          "quilmo: AB999w.mid: message " + std::to_string(static_cast<int>(MsgId::OutputWrite));
      const std::string tooLong =
          "quilmo: " + Base(drop[3].substr(0, kPathSize - 1)) + ": message " +
          std::to_string(static_cast<int>(MsgId::PathTooLong));
      const std::vector<std::string> expected = {
          tooLong, BatchFileLine(run.runs[0].result),
          "quilmo: bad.mid: read", "quilmo: bad.mid: no song", BatchFileLine(run.runs[1].result),
          "quilmo: w.mid: read", outputWrite, BatchFileLine(run.runs[2].result),
          "quilmo: x.mid: read", BatchFileLine(run.runs[3].result),
          "quilmo: y.mid: read", BatchFileLine(run.runs[4].result),
          "quilmo: z.mid: read", BatchFileLine(run.runs[5].result)};
      EXPECT_EQ(work.said, expected);
      EXPECT_NE(BatchFileLine(run.runs[2].result).find(" -> "), std::string::npos);
    } else {
      EXPECT_EQ(work.said, firstLines);
    }
  }
}

TEST_F(BatchJobs, AReservationThatCannotBeSavedConvertsNothing) {
  std::snprintf(settings_.TopName, sizeof settings_.TopName, "AB001");
  const std::vector<std::string> drop = {P("a.mid"), P("b.mid")};
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    Log log;
    FakeWork work(log);
    FakeStore store(log, "AB001");
    store.failReservation = true;
    Settings settings = settings_;
    ListDrop list(drop);
    JobLimits limits;
    limits.jobs = mode.jobs;
    BatchRun run = RunBatch(settings, list, mode.oneJob, limits, work, store);
    EXPECT_FALSE(run.reserved);
    EXPECT_TRUE(run.runs.empty());
    EXPECT_TRUE(work.said.empty());
    EXPECT_EQ(log.events, (std::vector<std::string>{"lock", "reserve AB003", "unlock"}));
    EXPECT_EQ(store.stored, "AB001");
  }
}

TEST_F(BatchJobs, NumbersGoBackOnlyWhenNoBatchReservedBehind) {
  struct Case {
    const char* topName;
    const char* behind;  // another batch's reservation, or none
    const char* stored;  // TopName in the settings file afterwards
    bool store;          // the settings file is touched at all
  };
  const Case cases[] = {
      {"AB010", "", "AB013", true},        // 4 reserved, 3 used: the fourth goes back
      {"AB010", "AB020", "AB020", true},   // numbered behind: this batch's end is not saved
      {"", "", "", false},                 // no numbers, nothing to reserve or save
  };
  const std::vector<std::string> drop = {P("a.mid"), P("b.mid"), P("bad.mid"),
                                         P(std::string(300, 'l') + ".mid")};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.topName) + " behind " + c.behind);
    std::snprintf(settings_.TopName, sizeof settings_.TopName, "%s", c.topName);
    Log log;
    FakeWork work(log);
    work.failConvert = {"bad.mid"};
    FakeStore store(log, c.topName);
    store.behind = c.behind;
    ListDrop list(drop);
    JobLimits limits;
    limits.jobs = 3;
    BatchRun run = RunBatch(settings_, list, false, limits, work, store);
    ASSERT_TRUE(run.reserved);
    EXPECT_TRUE(run.saved);
    EXPECT_EQ(run.runs.size(), 4u);
    EXPECT_EQ(store.stored, c.stored);
    EXPECT_EQ(log.Find("lock") != SIZE_MAX, c.store);
    EXPECT_EQ(log.Find("save") != SIZE_MAX, c.store && c.behind[0] == '\0');
  }
}

TEST_F(BatchJobs, AnOutputLandsBeforeItsLineAndBeforeTheFileThatReadsIt) {
  // Q0000a.mid, last in the list, reads a.mid's output; b.mid to p.mid
  // read and write nothing another file writes: only the reader waits,
  // though a.mid takes longest.
  std::snprintf(settings_.TopName, sizeof settings_.TopName, "Q0000");
  std::vector<std::string> drop = {P("a.mid"), P("Q0000a.mid")};
  for (char c = 'b'; c <= 'p'; ++c) drop.push_back(P(std::string(1, c) + ".mid"));
  for (const Mode& mode : kModes) {
    if (mode.oneJob) continue;
    SCOPED_TRACE(mode.name);
    Log log;
    FakeWork work(log);
    work.delayMs = {{"a.mid", 50}};
    FakeStore store(log, "Q0000");
    ListDrop list(drop);
    JobLimits limits;
    limits.jobs = mode.jobs;
    limits.groupFiles = mode.groupFiles;
    Settings settings = settings_;
    BatchRun run = RunBatch(settings, list, false, limits, work, store);
    ASSERT_EQ(run.runs.size(), drop.size());
    EXPECT_EQ(run.runs[0].result.output, P("Q0000a.mid"));
    EXPECT_EQ(run.runs.back().result.input, P("Q0000a.mid"));

    // Each file lands once, in a group no larger than asked, before its
    // line; the lines come in list order.
    std::vector<std::string> shown;
    for (size_t i = 0; i < log.events.size(); ++i) {
      const std::string& e = log.events[i];
      if (e.compare(0, 5, "show ") != 0) continue;
      const std::string name = e.substr(5);
      shown.push_back(name);
      size_t lands = 0, before = 0;
      for (size_t k = 0; k < log.events.size(); ++k) {
        const std::string& l = log.events[k];
        if (l.compare(0, 4, "land") != 0 || (l + " ").find(" " + name + " ") == std::string::npos) {
          continue;
        }
        ++lands;
        if (k < i) ++before;
      }
      EXPECT_EQ(lands, 1u) << name;
      EXPECT_EQ(before, 1u) << name;
    }
    std::vector<std::string> listed;
    for (const FileRun& file : run.runs) listed.push_back(Base(file.result.input));
    EXPECT_EQ(shown, listed);
    for (size_t files : work.groups) EXPECT_LE(files, mode.groupFiles);

    // The reader converts only once what it reads has landed.
    size_t landedA = SIZE_MAX;
    for (size_t i = 0; i < log.events.size() && landedA == SIZE_MAX; ++i) {
      const std::string& l = log.events[i];
      if (l.compare(0, 4, "land") == 0 && (l + " ").find(" a.mid ") != std::string::npos) {
        landedA = i;
      }
    }
    ASSERT_NE(landedA, SIZE_MAX);
    EXPECT_LT(landedA, log.Find("convert Q0000a.mid"));
    if (mode.jobs > 1) {
      // The files that wait for nothing do not wait for a.mid.
      EXPECT_LT(log.Find("convert b.mid"), landedA);
    }
  }
}

// The real holding: each output complete in its temporary file until its
// files land, the answers in the order asked, a file never kept landing
// nothing.
TEST_F(BatchJobs, HeldOutputsLandWhenAskedInTheOrderAsked) {
  HeldOutputs held;
  const std::vector<std::string> texts = {"first", "second"};
  for (size_t i = 0; i < texts.size(); ++i) {
    OutputFile out;
    CommitGroup group;
    ASSERT_TRUE(out.Create(P("out" + std::to_string(i)).c_str()));
    ASSERT_TRUE(out.Write(texts[i].data(), texts[i].size()));
    ASSERT_TRUE(out.Commit(&group));
    Hold hold;
    hold.file = 10 + i;
    held.Keep(group, hold);
    EXPECT_TRUE(hold.held);
    EXPECT_EQ(hold.bytes, texts[i].size());
  }
  CommitGroup empty;
  Hold none;
  none.file = 12;
  held.Keep(empty, none);
  EXPECT_FALSE(none.held);
  EXPECT_FALSE(fs::exists(P("out0")));
  EXPECT_EQ(held.Land({11, 12}), (std::vector<bool>{true, false}));
  EXPECT_TRUE(fs::exists(P("out1")));
  EXPECT_FALSE(fs::exists(P("out0")));
  EXPECT_EQ(held.Land({10}), (std::vector<bool>{true}));
  EXPECT_EQ(fs::file_size(P("out0")), texts[0].size());
  EXPECT_EQ(held.Land({10}), (std::vector<bool>{false}));  // landed once only
}

}  // namespace
}  // namespace quilmo::test
