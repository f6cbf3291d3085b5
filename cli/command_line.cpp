// The command line: the command named first, its options parsed by the
// CLI11 definitions of its file, the help made from those definitions, the
// run's loudness set, and standard output checked at the end.
#include <algorithm>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/output.h"
#include "quilmo_version.h"
#include "text/columns.h"
#include "text/nearest.h"

namespace quilmo {
namespace {

// The command of this run, for the hint of a usage error.
const CommandSpec* g_command = nullptr;

std::string OptionNames(const CLI::Option& option) {
  std::string names;
  // The first name gets no comma, whichever kind it is: "-q, --quiet", but "--set" alone.
  for (const std::string& s : option.get_snames()) names += (names.empty() ? "-" : ", -") + s;
  for (const std::string& l : option.get_lnames()) names += (names.empty() ? "--" : ", --") + l;
  const std::string value = option.get_type_name();
  // A flag needs no value, so its minimum is 0 and no placeholder follows its name.
  if (option.get_expected_min() > 0 && !value.empty()) names += " " + value;
  return names;
}

std::string ManualName() {
#ifdef _WIN32
  return Say(MsgId::HelpManualWindows);
#else
  return Say(MsgId::HelpManual);
#endif
}

// The operands as the help names them ("INPUT OUTPUT"), or none.
std::string OperandWords(const CommandSpec& command) {
  return command.operands == kNoOperands ? std::string() : Text(command.operands);
}

std::string TopHelp() {
  std::string out = Say(MsgId::HelpUsage) + " quilmo " + Say(MsgId::HelpCommandWord) + " [" +
                    Say(MsgId::HelpOptionsWord) + "]\n\n";
  out += Say(MsgId::HelpIntro) + "\n\n" + Say(MsgId::HelpCommands) + "\n";
  for (const CommandSpec* c : CommandTable()) {
    out += ColumnRow(std::string(c->name) + " " + OperandWords(*c), Text(c->summary));
  }
  out += ColumnRow("help " + Say(MsgId::HelpCommandWord), Say(MsgId::HelpCommandHelp));
  out += "\n" + ColumnRow("-V, --version", Say(MsgId::HelpVersion));
  out += ColumnRow("-h, --help", Say(MsgId::HelpHelp));
  out += "\n" + Say(MsgId::HelpExitStatus) + "\n";
  out += Say(MsgId::HelpSeeAlso, ManualName().c_str()) + "\n";
  return out;
}

std::string CommandHelp(const CommandSpec& command, const CLI::App& app) {
  const std::string operands = OperandWords(command);
  std::string out = Say(MsgId::HelpUsage) + " quilmo " + command.name + " " +
                    (operands.empty() ? "" : operands + " ") + "[" +
                    Say(MsgId::HelpOptionsWord) + "]\n\n";
  out += FoldWords(Text(command.description), 0) + "\n" + Say(MsgId::HelpOptions) + "\n";
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_positional()) continue;
    // -v is taken by every command, and told of where it adds a line.
    if (option->check_lname("verbose") && !command.verbose) continue;
    out += ColumnRow(OptionNames(*option), option->get_description());
  }
  return out;
}

// Every option of the command with its dashes, for a typo's nearest one.
std::vector<std::string> OptionNameList(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    // Short names are left out, so a mistyped short option is also compared with the long names.
    for (const std::string& l : option->get_lnames()) names.push_back("--" + l);
  }
  return names;
}

// The common flags of every command: help, quiet, verbose, the operands.
void AddCommonOptions(CLI::App& app, CliOptions& options) {
  app.set_help_flag();
  app.add_flag("-h,--help", options.help, Text(MsgId::HelpOptHelp));
  app.add_flag("-q,--quiet", options.quiet, Text(MsgId::HelpOptQuiet));
  app.add_flag("-v,--verbose", options.verbose, Text(MsgId::HelpOptVerbose));
  app.add_option("operands", options.operands);
  app.allow_extras();
}

// The options CLI11 read, checked and turned into what the commands use;
// false with the reason of a usage error.
bool Finish(const CLI::App& app, CliOptions& options, std::string& error) {
  for (const std::string& extra : app.remaining()) {
    if (extra == "--") continue;
    // The value is cut off so that it does not add to the distance: "--repot=json" is looked up as
    // "--repot".
    std::string name = extra.substr(0, extra.find('='));
    std::string near = Nearest(name, OptionNameList(app));
    error = near.empty() ? Say(MsgId::UnknownOption, name.c_str())
                         : Say(MsgId::UnknownOptionNear, name.c_str(), near.c_str());
    return false;
  }
  if (options.yes && options.no) {
    error = Say(MsgId::YesNoExclusive);
    return false;
  }
  if (options.quiet && options.verbose) {
    error = Say(MsgId::QuietVerboseExclusive);
    return false;
  }
  // Both flags at once were refused above, so the order of the tests decides nothing; with
  // neither, the answer is Ask.
  options.answer = options.yes ? Answer::Yes : options.no ? Answer::No : Answer::Ask;
  // Empty when --report was not given; a bare --report arrives as "text", the default set in
  // AddReportOptions.
  if (!options.reportFormat.empty()) {
    if (options.reportFormat == "text") {
      options.report.text = true;
    } else if (options.reportFormat == "json") {
      options.report.json = true;
    } else {
      error = Say(MsgId::ReportTakes, options.reportFormat.c_str());
      return false;
    }
  }
  // Commands that do not call AddReportOptions have no such option, and the lookup then gives
  // null. The count tells an empty file name that was given from an option that was not.
  const CLI::Option* reportJson = app.get_option_no_throw("--report-json");
  if (reportJson != nullptr && reportJson->count() > 0 && options.report.jsonPath.empty()) {
    error = Say(MsgId::NeedsFileName, "--report-json");
    return false;
  }
  // Two things cannot share standard output.
  if (options.report.json && options.report.jsonPath == "-") {
    error = Say(MsgId::TwoOnStdout, "--report=json", "--report-json -");
    return false;
  }
  // Set only once every check has passed, so a refused command line leaves the loudness as it was.
  SetLoudness(options.quiet     ? Loudness::Quiet
              : options.verbose ? Loudness::Verbose
                                : Loudness::Normal);
  return true;
}

// A CLI11 refusal in the run's language.
std::string ParseRefusal(const CLI::ParseError& e) {
  // The exception carries the option only inside its text, so the name is cut out of the message.
  // This relies on the wording of CLI11 and needs checking when that library changes.
  const std::string what = e.what();
  const size_t colon = what.find(": ");
  const std::string subject = colon == std::string::npos ? what : what.substr(0, colon);
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    return Say(MsgId::OptionNeedsValue, subject.c_str());
  }
  // "Could not convert: --yes = maybe"
  const size_t eq = what.find(" = ");
  // In the example the colon is at 17 and " = " at 24: the name starts at 19 and is 24 - 17 - 2 =
  // 5 long, "--yes", and the value starts at 27, "maybe".
  if (colon != std::string::npos && eq != std::string::npos && eq > colon) {
    return Say(MsgId::OptionTakes, what.substr(colon + 2, eq - colon - 2).c_str(),
               what.substr(eq + 3).c_str());
  }
  // Any other refusal ends here, with the text before the colon or, without a colon, the whole
  // message.
  return Say(MsgId::UnknownOption, subject.c_str());
}

int RunCommand(const CommandSpec& command, int argc, char** argv) {
  g_command = &command;
  CliOptions options;
  const std::unique_ptr<OwnOptions> own = command.makeOwn();
  CLI::App app(command.name);
  AddCommonOptions(app, options);
  command.declare(app, options, *own);
  // CLI11 takes the arguments last first.
  std::vector<std::string> args;
  for (int i = argc - 1; i >= 2; --i) args.push_back(argv[i]);
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    return UsageError(ParseRefusal(e));
  }
  if (options.help) {
    PrintOut(CommandHelp(command, app));
    return kExitOk;
  }
  std::string error;
  if (!Finish(app, options, error)) return UsageError(error);
  const size_t given = options.operands.size();
  if (given < static_cast<size_t>(command.minOperands)) {
    return UsageError(Say(command.tooFew));
  }
  if (command.maxOperands >= 0 && given > static_cast<size_t>(command.maxOperands)) {
    return UsageError(
        Say(MsgId::UnexpectedArgument, options.operands[command.maxOperands].c_str()));
  }
  return command.run(options, *own);
}

const CommandSpec* FindCommand(const std::string& name) {
  for (const CommandSpec* c : CommandTable()) {
    if (name == c->name) return c;
  }
  // "help" is not in the table either, so callers deal with it themselves.
  return nullptr;
}

int UnknownCommand(const std::string& name) {
  std::vector<std::string> names;
  for (const CommandSpec* c : CommandTable()) names.push_back(c->name);
  // Added by hand, so that a typo such as "hlep" finds it too.
  names.push_back("help");
  const std::string near = Nearest(name, names);
  return UsageError(near.empty() ? Say(MsgId::UnknownCommand, name.c_str())
                                 : Say(MsgId::UnknownCommandNear, name.c_str(), near.c_str()));
}

// quilmo help [COMMAND]: the help of the command, else the whole.
int Help(int argc, char** argv) {
  if (argc < 3) {
    PrintOut(TopHelp());
    return kExitOk;
  }
  if (argc > 3) return UsageError(Say(MsgId::UnexpectedArgument, argv[3]));
  const CommandSpec* command = FindCommand(argv[2]);
  if (command == nullptr) return UnknownCommand(argv[2]);
  CliOptions options;
  const std::unique_ptr<OwnOptions> own = command->makeOwn();
  CLI::App app(command->name);
  AddCommonOptions(app, options);
  command->declare(app, options, *own);
  PrintOut(CommandHelp(*command, app));
  return kExitOk;
}

// -q and -v are every command's own, and also taken before the command
// (quilmo -q batch ...), as the shell's users write them: they move behind it.
bool IsLoudnessFlag(const std::string& arg) {
  // Whole words only: a joined "-qv" before the command is not moved and ends as an unknown
  // option.
  return arg == "-q" || arg == "--quiet" || arg == "-v" || arg == "--verbose";
}

int RunTopLevel(int argc, char** argv) {
  int lead = 1;
  while (lead < argc && IsLoudnessFlag(argv[lead])) ++lead;
  if (lead > 1 && lead < argc && argv[lead][0] != '-' && std::string(argv[lead]) != "help") {
    std::vector<char*> moved{argv[0], argv[lead]};
    moved.insert(moved.end(), argv + 1, argv + lead);
    moved.insert(moved.end(), argv + lead + 1, argv + argc);
    moved.push_back(nullptr);
    return RunTopLevel(argc, moved.data());
  }
  if (lead > 1) {
    // Nothing after the flags to run them with: say what is missing or odd.
    if (lead == argc) return UsageError(Say(MsgId::NoCommand));
    std::vector<char*> rest{argv[0]};
    rest.insert(rest.end(), argv + lead, argv + argc);
    rest.push_back(nullptr);
    return RunTopLevel(argc - lead + 1, rest.data());
  }
  if (argc < 2) return UsageError(Say(MsgId::NoCommand));
  const std::string first = argv[1];
  if (first == "-h" || first == "--help") {
    // quilmo -h COMMAND is quilmo help COMMAND.
    if (argc > 2) return Help(argc, argv);
    PrintOut(TopHelp());
    return kExitOk;
  }
  if (first == "-V" || first == "--version") {
    if (argc > 2) return UsageError(Say(MsgId::UnexpectedArgument, argv[2]));
    PrintOut("quilmo " QUILMO_VERSION_TEXT "\n");
    return kExitOk;
  }
  if (first == "help") return Help(argc, argv);
  if (first.size() > 1 && first[0] == '-') {
    const std::string near = Nearest(first, {"--help", "--version"});
    return UsageError(near.empty() ? Say(MsgId::UnknownOption, first.c_str())
                                   : Say(MsgId::UnknownOptionNear, first.c_str(), near.c_str()));
  }
  const CommandSpec* command = FindCommand(first);
  if (command == nullptr) return UnknownCommand(first);
  return RunCommand(*command, argc, argv);
}

}  // namespace

const std::vector<const CommandSpec*>& CommandTable() {
  // Only addresses are stored, so it does not matter in which order the command files set up their
  // constants.
  static const std::vector<const CommandSpec*> table = {
      &kConvertCommand, &kBatchCommand, &kSettingsCommand, &kDumpCommand, &kRollCommand};
  return table;
}

void AddAnswerOptions(CLI::App& app, CliOptions& options) {
  app.add_flag("-y,--yes", options.yes, Text(MsgId::HelpOptYes));
  app.add_flag("-n,--no", options.no, Text(MsgId::HelpOptNo));
}

void AddSettingsOptions(CLI::App& app, CliOptions& options) {
  app.add_option("--set", options.sets, Text(MsgId::HelpOptSet))
      ->type_name(Text(MsgId::HelpValueSetting))
      ->allow_extra_args(false);
  app.add_option("--channels", options.channels, Text(MsgId::HelpOptChannels))
      ->type_name(Text(MsgId::HelpValueList))
      ->allow_extra_args(false);
  app.add_option("--ini", options.iniPath, Text(MsgId::HelpOptIni))
      ->type_name(Text(MsgId::HelpValuePath));
}

void AddReportOptions(CLI::App& app, CliOptions& options) {
  app.add_flag("--report{text}", options.reportFormat, Text(MsgId::HelpOptReport));
  app.add_option("--report-json", options.report.jsonPath, Text(MsgId::HelpOptReportJson))
      ->type_name(Text(MsgId::HelpValueFile));
}

int UsageError(const std::string& text) {
  const std::string command = g_command != nullptr ? std::string(g_command->name) + " " : "";
  PrintErr(Line(text) + "\n" + Say(MsgId::UsageHint, command.c_str()) + "\n");
  return kExitUsage;
}

int RunCommandLine(int argc, char** argv) {
  int status = RunTopLevel(argc, argv);
  // What went to standard output must have arrived: a full disk or a
  // closed pipe is a failure, said once.
  FlushOut();
  // A reader that stopped early (quilmo dump a.mid | head) is no failure
  // to say: the run ends as cat's ends, by SIGPIPE or with status 1.
  if (StandardOutputReaderLeft()) {
    EndAsByPipeSignal();
    return status == kExitOk ? kExitFailed : status;
  }
  if (int error = StandardOutputError()) {
    SayLine(Say(MsgId::StandardOutput) + ": " + Say(MsgId::CannotWrite) + ": " +
            SystemReason(error));
    ForgetStandardOutputError();
    if (status == kExitOk) status = kExitFailed;
  }
  return status;
}

}  // namespace quilmo
