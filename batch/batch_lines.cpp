#include "batch/batch_lines.h"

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

bool EveryOutputWasItsInput(const std::vector<BatchFileResult>& files) {
  if (files.empty()) return false;
  for (const BatchFileResult& file : files) {
    if (file.outcome != BatchOutcome::NotConverted || file.input != file.output) return false;
  }
  return true;
}

}  // namespace quilmo
