// The dropped-file batch: every dropped file converted in turn, each into an
// output path made from its own path and the output settings (TopName with
// its running number, SecName, OutDir, the sort order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/report.h"
#include "platform/drop_source.h"
#include "platform/prompt.h"
#include "settings/settings_vars.h"

namespace quilmo {

// The running number as TopName gives it at the start of a batch: up to
// five digits at the end of its first five bytes, the bytes before them the
// prefix.
struct NumberingState {
  bool on = false;     // TopName was not empty
  std::string prefix;  // 0 to 5 bytes
  int width = 0;       // digits of the number, 0 to 5
  int32_t limit = 1;   // 10 to the power width
  int32_t number = 0;  // the next file's number, 0 .. limit - 1
};

NumberingState ReadNumbering(const char* topName);

// The number files further on, wrapping from limit - 1 to 0 (a TopName
// without digits stays at 0).
NumberingState Advance(NumberingState state, size_t files);

// Prefix and number zero-padded to width digits ("%s%0*d"); with width 0
// the number still shows as one digit.
std::string FormatNumbered(const NumberingState& state);

// A path in its four parts; joined they give the path back.
struct PathParts {
  std::string drive;      // "C:" or empty
  std::string directory;  // up to and including the last separator
  std::string base;
  std::string extension;  // from the last "." behind the directory, or empty
};

PathParts SplitPath(const char* path);

// The order of the sorted batch: bytes as unsigned values after folding "A"
// to "Z" onto "a" to "z" (nothing else folded), the shorter text first when
// one is the start of the other. Negative, 0 or positive.
int ComparePaths(const char* a, const char* b);

// A list of paths as a drop: their number and each one in the order given
// (the command line's arguments, the page's dropped names). The list must
// outlive the drop.
class ListDrop : public DropSource {
 public:
  explicit ListDrop(const std::vector<std::string>& paths) : paths_(paths) {}
  uint32_t Count() override { return static_cast<uint32_t>(paths_.size()); }
  uint32_t Path(uint32_t i, char* slot, uint32_t size) override;
  void Finish() override {}

 private:
  const std::vector<std::string>& paths_;
};

enum class BatchOutcome {
  Converted,        // ConvertFile wrote the output
  NotConverted,     // ConvertFile refused or failed (it told the user why)
  PathTooLong,      // the dropped or the output path exceeds 259 bytes
  DirectoryFailed,  // the output directory could not be created; batch ends
  NotReached,       // behind a directory failure, or no memory for the list
};

struct BatchFileResult {
  std::string input;
  std::string output;  // empty when none was formed
  BatchOutcome outcome = BatchOutcome::NotReached;
  // What the conversion did, when state.report was set and the file converted.
  std::shared_ptr<const ConversionReport> conversion;
};

// What the command line puts around the batch: the conversion of one file
// (ConvertFile when empty), and a call when a file's entry is complete, so
// that its line can be shown as the file ends.
struct BatchHooks {
  std::function<int32_t(const char* input, const char* output)> convert;
  std::function<void(const BatchFileResult&)> fileDone;
};

// Converts the dropped files one after another with ConvertFile, then
// rewrites TopName with the number of the next file (also after a stop).
// report, when given, receives one entry per dropped file in conversion
// order (a path too long to fetch first).
//
// Paths are held to 259 bytes: a dropped path, output directory or output
// path longer than that is not cut to another file's name but left out
// with a message, and uses up no number. When the path list cannot be
// allocated, the user is told, nothing is converted and TopName stays.
void ConvertDroppedFiles(ConversionState& state, Settings& settings, DropSource& drop,
                         UserPrompt& prompt, std::vector<BatchFileResult>* report = nullptr,
                         const BatchHooks* hooks = nullptr);

}  // namespace quilmo
