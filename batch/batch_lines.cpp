/*
 * Words each file's result, tallies the results, and tests beforehand whether a batch could only
 * write files onto themselves. The skipped flag travels beside each result because NotConverted
 * alone cannot tell a kept output from a failure.
 */
#include "batch/batch_lines.h"

#include <cstring>

#include "messages/messages.h"

namespace quilmo {
namespace {

MsgId Describe(BatchOutcome outcome, bool skipped) {
  switch (outcome) {
    case BatchOutcome::Converted:
      return MsgId::BatchConverted;
    case BatchOutcome::NotConverted:
      return skipped ? MsgId::BatchSkipped : MsgId::BatchNotConverted;
    case BatchOutcome::PathTooLong:
      return MsgId::BatchLeftOut;
    case BatchOutcome::DirectoryFailed:
      return MsgId::BatchDirectoryStopped;
    case BatchOutcome::NotReached:
      // Leaves the switch for the return below, which also answers an outcome outside the enum.
      break;
  }
  return MsgId::BatchNotReached;
}

}  // namespace

std::string BatchFileLine(const BatchFileResult& file, bool skipped) {
  const std::string what = Say(Describe(file.outcome, skipped));
  if (file.output.empty()) return file.input + ": " + what + "\n";
  return file.input + " -> " + file.output + ": " + what + "\n";
}

bool EveryOutputIsItsInput(const Settings& settings, const std::vector<std::string>& paths) {
  if (settings.TopName[0] != '\0' || settings.OutDir[0] != '\0') return false;
  // The length is bounded by the array, so a SecName filling it without a terminator is not read
  // past its end.
  const std::string secName(settings.SecName, strnlen(settings.SecName, sizeof settings.SecName));
  for (const std::string& path : paths) {
    // A path too long is left out with its own line.
    if (path.size() >= static_cast<size_t>(kPathSize)) return false;
    if (!secName.empty() && SplitPath(path.c_str()).extension != secName) return false;
  }
  // An empty list also ends here, as true.
  return true;
}

// skipped runs parallel to files and needs an entry for each one not converted.
BatchCounts CountOutcomes(const std::vector<BatchFileResult>& files,
                          const std::vector<bool>& skipped) {
  BatchCounts counts;
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].outcome == BatchOutcome::Converted) {
      ++counts.converted;
    } else if (skipped[i]) {
      ++counts.skipped;
    } else {
      ++counts.failed;
    }
  }
  return counts;
}

}  // namespace quilmo
