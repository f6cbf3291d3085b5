// quilmo dump FILE: a readable listing of a Standard MIDI File (the walk
// and its three outputs are dump/), on standard output; its lines for
// standard error in the run's language.
//
// --csv writes the same events in the records of midicsv, so that csvmidi
// rebuilds the file from them; --json writes one JSON document.
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/say.h"
#include "dump/dump.h"
#include "dump/dump_sinks.h"
#include "messages/messages.h"

namespace quilmo {
namespace {

void Declare(CLI::App& app, CliOptions& options) {
  app.add_flag("--csv", options.csv,
               Bilingual{"the layout of midicsv (csvmidi rebuilds the file)",
                         "midicsv の書式 (csvmidi で元のファイルに戻る)"}
                   .Get());
  app.add_flag("--json", options.json, Bilingual{"one JSON document", "JSON で出力"}.Get());
}

int Run(const CliOptions& options) {
  if (options.operands.empty()) return UsageError(Say(MsgId::DumpNeeds));
  if (options.operands.size() > 1) {
    return UsageError(Say(MsgId::UnexpectedArgument, options.operands[1].c_str()));
  }
  if (options.csv && options.json) return UsageError(Say(MsgId::CsvJsonExclusive));
  const std::string& path = options.operands[0];
  std::vector<uint8_t> file;
  std::string error;
  if (!ReadInput(path, file, error)) {
    PrintErr(error + "\n");
    return kExitFailed;
  }
  DumpOutput out{RunLanguage(), Shown(path), PrintOut, SayLine, SayWarning};
  std::unique_ptr<DumpSink> sink;
  if (options.csv) {
    sink = std::make_unique<DumpCsv>(std::move(out));
  } else if (options.json) {
    sink = std::make_unique<DumpJson>(std::move(out));
  } else {
    sink = std::make_unique<DumpListing>(std::move(out));
  }
  bool whole = DumpFile(file.data(), file.size(), RunLanguage(), *sink);
  FlushOut();
  return whole ? kExitOk : kExitFailed;
}

}  // namespace

const CommandSpec kDumpCommand = {
    "dump",
    {"FILE", "ファイル"},
    {"list the events of a Standard MIDI File", "MIDI ファイルのイベント一覧"},
    {"Lists the events of a Standard MIDI File (\"-\": standard input) and says where a damaged "
     "file goes wrong.",
     "MIDI ファイル (\"-\" は標準入力) のイベントを一覧し、壊れたファイルはその場所を示します。"},
    Declare,
    Run,
};

}  // namespace quilmo
