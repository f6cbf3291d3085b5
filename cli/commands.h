// The quilmo commands: a table of them, each in a file of its own
// (convert_command.cpp, batch_command.cpp, dump_command.cpp,
// roll_command.cpp, settings_command.cpp) with its CLI11 options, whose
// descriptions come from the catalogue; the help and the manual page's
// option lists come from those definitions. Each command returns the process exit
// status.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/options.h"
#include "messages/messages.h"

namespace CLI {
class App;
}

namespace quilmo {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // a file failed
constexpr int kExitUsage = 2;   // nothing was done

// A command that takes no operands names none in its help.
constexpr MsgId kNoOperands = MsgId::kCount;

// A command's own options, those no other command takes: each command's
// file derives its own from this.
struct OwnOptions {
  virtual ~OwnOptions() = default;
};

// A fresh set of a command's own options T.
template <typename T>
std::unique_ptr<OwnOptions> MakeOwn() {
  return std::make_unique<T>();
}

struct CommandSpec {
  const char* name;
  MsgId operands;     // "INPUT OUTPUT"
  MsgId summary;      // its line in quilmo --help
  MsgId description;  // the paragraph of its own help
  // Its own options, fresh for each run: the set declare binds and run reads.
  std::unique_ptr<OwnOptions> (*makeOwn)();
  // Adds the command's options to app: those it shares with other
  // commands bound to options, its own to own.
  void (*declare)(CLI::App& app, CliOptions& options, OwnOptions& own);
  // Run once the options are read and the operands counted.
  int (*run)(const CliOptions& options, const OwnOptions& own);
  // How many operands it takes (maxOperands -1: any number), and what a
  // run with too few says.
  int minOperands = 0;
  int maxOperands = 0;
  MsgId tooFew = MsgId::kCount;
  // -v adds lines of its own (the notes of each file): listed in its help.
  bool verbose = false;
};

extern const CommandSpec kConvertCommand;
extern const CommandSpec kBatchCommand;
extern const CommandSpec kDumpCommand;
extern const CommandSpec kRollCommand;
extern const CommandSpec kSettingsCommand;

// Every command, in the order the help lists them.
const std::vector<const CommandSpec*>& CommandTable();

// The option groups several commands share.
void AddAnswerOptions(CLI::App& app, CliOptions& options);    // -y/--yes, -n/--no
void AddSettingsOptions(CLI::App& app, CliOptions& options);  // --set, --ini
void AddReportOptions(CLI::App& app, CliOptions& options);    // --report, --report-json

// The command line parsed and run: the exit status.
int RunCommandLine(int argc, char** argv);

// Line(text) on stderr, the hint to the command's own help, and
// kExitUsage.
int UsageError(const std::string& text);

// Standard input or a file, whole; false with the line that says why.
// Standard input is checked at its first 14 bytes (a stream that is no
// song is not read on) and held to the 1 GiB the job takes.
bool ReadInput(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace quilmo
