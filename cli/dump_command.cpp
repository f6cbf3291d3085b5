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
#include "dump/dump.h"
#include "dump/dump_sinks.h"
#include "messages/messages.h"

namespace quilmo {
namespace {

struct DumpOptions : OwnOptions {
  bool csv = false;   // the layout of midicsv
  bool json = false;  // JSON
};

void Declare(CLI::App& app, CliOptions&, OwnOptions& own) {
  DumpOptions& dump = static_cast<DumpOptions&>(own);
  app.add_flag("--csv", dump.csv, Text(MsgId::HelpOptCsv));
  app.add_flag("--json", dump.json, Text(MsgId::HelpOptJson));
}

int Run(const CliOptions& options, const OwnOptions& own) {
  const DumpOptions& dump = static_cast<const DumpOptions&>(own);
  if (dump.csv && dump.json) return UsageError(Say(MsgId::CsvJsonExclusive));
  const std::string& path = options.operands[0];
  std::vector<uint8_t> file;
  std::string error;
  if (!ReadInput(path, file, error)) {
    PrintErr(error + "\n");
    return kExitFailed;
  }
  DumpOutput out{RunLanguage(), Shown(path), PrintOut, SayLine, SayWarning};
  std::unique_ptr<DumpSink> sink;
  if (dump.csv) {
    sink = std::make_unique<DumpCsv>(std::move(out));
  } else if (dump.json) {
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
    MsgId::HelpValueFile,
    MsgId::HelpDumpSummary,
    MsgId::HelpDumpAbout,
    MakeOwn<DumpOptions>,
    Declare,
    Run,
    // Its operands: one FILE.
    1,
    1,
    MsgId::DumpNeeds,
};

}  // namespace quilmo
