// The scheduler of a batch: one job that walks the list and converts each
// file as the window does, or the walk with the conversions held back and N
// workers converting them, each output landing in a group, the lines shown
// in list order as soon as every file before is done. In front of either, a
// numbered batch reserves a number for every file it was given in the
// settings file, and gives back afterwards those it did not use.
//
// What the scheduler does not do itself it asks of the front end: the
// conversion of one file, the landing of held outputs, the lines, and the
// settings file that keeps the numbers (BatchWork, NumberStore).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "batch/batch.h"
#include "messages/messages.h"
#include "platform/drop_source.h"
#include "platform/files.h"
#include "settings/settings_vars.h"

namespace quilmo {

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

// Whether a conversion's output waits to land with others: the file's place
// in the list going in; coming out, whether an output is held under it and
// its size.
struct Hold {
  size_t file = 0;
  bool held = false;
  uint64_t bytes = 0;
};

// The front end's part of a batch. Convert runs on several workers at once,
// beside Land and the lines; Line and Land are called one at a time.
class BatchWork {
 public:
  using Emit = std::function<void(const std::string& line)>;
  virtual ~BatchWork() = default;
  // Converts run.result.input into run.result.output with settings: sets
  // run.result.outcome (Converted or NotConverted), run.result.conversion
  // and run.skipped, each message line (naming the file) to emit. With
  // hold, a complete output is kept back under hold->file to land later;
  // without, it replaces the output as the conversion ends.
  virtual void Convert(const Settings& settings, FileRun& run, const Emit& emit, Hold* hold) = 0;
  // Lands the outputs held under files, in that order: whether each
  // replaced its output.
  virtual std::vector<bool> Land(const std::vector<size_t>& files) = 0;
  // The line of a message of the batch itself (a path too long, a folder
  // that cannot be made, an output that did not land).
  virtual std::string Line(const Message& message) = 0;
  // A message line said now: each of a file's lines, ahead of its own.
  virtual void Say(const std::string& line) = 0;
  // The file's own line ("IN -> OUT: converted"), once all its messages
  // are said.
  virtual void ShowFile(const FileRun& run) = 0;
};

// The outputs a front end holds for the scheduler in the whole-file
// writer's groups (platform/files.h), by their files' places: what its
// BatchWork keeps in Convert and lands in Land. Used from several threads.
class HeldOutputs {
 public:
  // Keeps group's files under hold.file, marks hold held with their size;
  // an empty group holds nothing.
  void Keep(CommitGroup& group, Hold& hold);
  // The outputs kept under files, flushed to the disk together, renamed
  // into place and their folders flushed once: whether each replaced its
  // output.
  std::vector<bool> Land(const std::vector<size_t>& files);

 private:
  std::mutex mutex_;
  std::unordered_map<size_t, std::unique_ptr<CommitGroup>> held_;
};

// How many workers and how large a group of outputs that land together: at
// most groupFiles outputs, groupBytes and groupTime after the first of them
// was converted. Fewer workers and smaller groups where the files the run
// may still open (SIZE_MAX: no limit) leave room for fewer.
struct JobLimits {
  int jobs = 1;
  size_t groupFiles = 256;
  uint64_t groupBytes = uint64_t{64} << 20;
  std::chrono::milliseconds groupTime{1000};
  size_t openFilesLeft = SIZE_MAX;
};

// The files of drop converted by one job, each output replaced as its
// conversion ends (the terminal may be asked about each): runs receives
// every file's lines and result, and each is shown as it ends.
void RunOneJob(Settings& settings, DropSource& drop, BatchWork& work, std::vector<FileRun>& runs);

// The same names, numbers, lines and order with limits.jobs workers
// converting at once and the outputs landing in groups (no question asked).
void RunJobs(Settings& settings, DropSource& drop, const JobLimits& limits, BatchWork& work,
             std::vector<FileRun>& runs);

// The settings file as a numbered batch keeps TopName in it. Each call
// says its own failure, with the system's reason.
class NumberStore {
 public:
  virtual ~NumberStore() = default;
  // Locks the settings file and reads the settings again under the lock.
  virtual bool LockAndRead(Settings& settings) = 0;
  // Saves reserved's TopName under that lock: the numbers up to it are this
  // batch's. read holds the settings as read.
  virtual bool SaveReservation(const Settings& read, const Settings& reserved) = 0;
  // Locks again and reads TopName as it is stored now.
  virtual bool LockAndReadTopName(std::string& stored) = 0;
  // Saves settings' TopName under that lock.
  virtual bool SaveTopName(const Settings& settings) = 0;
  virtual void Unlock() = 0;
};

struct BatchRun {
  bool reserved = true;  // false: no number reserved, nothing converted
  bool saved = true;     // the next TopName was saved (or nothing to save)
  std::vector<FileRun> runs;
};

// The batch of drop: with a TopName, the settings file locked, read again
// and a number reserved for each of drop's files before any converts (the
// lock held only for that), then RunOneJob (oneJob) or RunJobs, then the
// number the batch ends with saved unless another batch reserved behind
// this one meanwhile.
BatchRun RunBatch(Settings& settings, DropSource& drop, bool oneJob, const JobLimits& limits,
                  BatchWork& work, NumberStore& store);

// --jobs N as typed (empty: not given, one job): 1 to 256, and more than 1
// only where every question has its answer given (--yes or --no). False
// with the refusal.
bool ReadJobCount(const std::string& text, bool answerGiven, int& jobs, std::string& error);

// A TopName edited by hand that the output dialog would refuse still
// numbers, as the window does: the warning that says so with the names it
// gives (read: as the settings file held it, reserved: once the batch took
// its numbers); empty for a TopName of the dialog's shape.
std::string OddTopNameWarning(const Settings& read, const Settings& reserved);

}  // namespace quilmo
