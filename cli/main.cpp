// quilmo: the converter on the command line.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "engine/engine.h"

namespace quilmo {
namespace {

const char kUsage[] =
    "usage: quilmo COMMAND [OPTIONS]\n"
    "\n"
    "Turns multi-track Standard MIDI Files into single-track, single-channel ones.\n"
    "\n"
    "commands:\n"
    "  convert INPUT OUTPUT   convert one file\n"
    "  batch FILE...          convert files as if dropped on the window, with\n"
    "                         generated output names; TopName is saved afterwards\n"
    "  settings               print every setting as the settings file holds it\n"
    "  dump FILE              list the events of a Standard MIDI File\n"
    "  roll INPUT OUTPUT.svg  draw the input and the converted song as piano rolls\n"
    "\n"
    "options:\n"
    "  --yes, -y              answer Yes when an output file exists\n"
    "  --no, -n               answer No when an output file exists (the default\n"
    "                         when standard input is not a terminal)\n"
    "  --set SECTION.KEY=VALUE\n"
    "                         change one setting after the settings file is read,\n"
    "                         e.g. --set ChgSet.Dif_tt=40 --set ChgSet.CH10=CHECKED\n"
    "  --ini PATH             read (and, for batch, write) this settings file\n"
    "                         instead of quilmo.ini in the current directory\n"
    "  --report[=json]        convert, batch: after the conversion, print what it\n"
    "                         did as a table (or as JSON)\n"
    "  --report-json FILE     convert, batch: write that report as JSON into FILE\n"
    "  --from S, --to S       roll: only the seconds from S to S\n"
    "  --png FILE             roll: the picture as PNG as well\n"
    "  --help, -h             show this text\n"
    "\n"
    "exit status: 0 done, 1 a conversion failed, 2 usage error\n";

}  // namespace

int UsageError(const std::string& text) {
  std::fprintf(stderr, "quilmo: %s\n(try quilmo --help)\n", text.c_str());
  return kExitUsage;
}

int RunConvertCommand(const CliOptions& options) {
  if (options.operands.size() != 2) return UsageError("convert needs INPUT and OUTPUT");
  Settings settings;
  std::string iniPath, error;
  if (!BuildSettings(options, settings, iniPath, error)) return UsageError(error);
  ConsolePrompt prompt(options.answer);
  ConversionState state;
  FileReport report{options.operands[0], options.operands[1], false, {}};
  if (options.report.Wanted()) state.report = &report.report;
  int32_t result = ConvertFile(state, settings, options.operands[0].c_str(),
                               options.operands[1].c_str(), prompt);
  report.converted = result == 0;
  if (options.report.Wanted() && !EmitReports(options.report, {report}, settings, false)) {
    return kExitFailed;
  }
  return result == 0 ? kExitOk : kExitFailed;
}

}  // namespace quilmo

int main(int argc, char** argv) {
  using namespace quilmo;
  CliOptions options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) return UsageError(error);
  if (options.help || options.command == "help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (options.command == "convert") return RunConvertCommand(options);
  if (options.command == "batch") return RunBatchCommand(options);
  if (options.command == "settings") return RunSettingsCommand(options);
  if (options.command == "dump") return RunDumpCommand(options);
  if (options.command == "roll") return RunRollCommand(options);
  if (options.command.empty()) return UsageError("no command given");
  return UsageError("unknown command " + options.command);
}
