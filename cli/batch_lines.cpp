/*
 * Builds a file's line from its result: the names first, then the words Describe picks for the
 * outcome, then a line break.
 */
#include "cli/batch_lines.h"

#include "cli/language.h"

namespace quilmo {
namespace {

std::string Describe(BatchOutcome outcome) {
  switch (outcome) {
    case BatchOutcome::Converted:
      return Tr("converted", "変換しました");
    case BatchOutcome::NotConverted:
      return Tr("not converted", "変換しませんでした");
    case BatchOutcome::PathTooLong:
      return Tr("left out: path longer than 259 bytes", "除外: パスが 259 バイトを超えます");
    case BatchOutcome::DirectoryFailed:
      return Tr("not converted: output directory could not be created, batch stopped",
                "変換しませんでした: 出力ディレクトリが作れないためバッチを中止");
    // Shares the return after the switch with any value no case names, so every path yields a
    // string.
    case BatchOutcome::NotReached:
      break;
  }
  return Tr("not converted: batch stopped before this file",
            "変換しませんでした: このファイルの前でバッチを中止");
}

}  // namespace

std::string BatchFileLine(const BatchFileResult& file) {
  // With no output name the arrow goes too: "a.mid: not converted", not "a.mid -> : not
  // converted".
  if (file.output.empty()) return file.input + ": " + Describe(file.outcome) + "\n";
  return file.input + " -> " + file.output + ": " + Describe(file.outcome) + "\n";
}

}  // namespace quilmo
