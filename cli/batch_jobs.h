// The scheduler of a batch: one job that walks the list and converts each
// file as the window does, or the walk with the conversions held back and N
// workers converting them, each output landing in a group, the lines shown
// in list order as soon as every file before is done.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "cli/options.h"
#include "engine/engine.h"
#include "platform/drop_source.h"
#include "platform/prompt.h"
#include "settings/settings_vars.h"

namespace quilmo {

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

// The files of drop converted by one job, each output replaced as its
// conversion ends (the terminal may be asked about each): runs receives
// every file's lines and result, and each is shown as it ends.
void RunOneJob(Settings& settings, const std::string& iniPath, ArgumentDrop& drop, Answer answer,
               bool reports, bool linesOnStderr, std::vector<FileRun>& runs);

// The same names, numbers, lines and order with jobs workers converting at
// once and the outputs landing in groups (an answer given, no question).
void RunJobs(Settings& settings, const std::string& iniPath, ArgumentDrop& drop, Answer answer,
             int jobs, bool reports, bool linesOnStderr, std::vector<FileRun>& runs);

}  // namespace quilmo
