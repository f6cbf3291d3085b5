// quilmo convert INPUT OUTPUT: one file converted by the job, "-" being
// standard input as INPUT and standard output as OUTPUT (never asked
// about); with --report the report of what it did.
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/job.h"
#include "cli/output.h"
#include "cli/report.h"
#include "platform/whole_file.h"

namespace quilmo {
namespace {

struct ConvertOptions : OwnOptions {
  bool force = false;  // the song to a terminal all the same
};

void Declare(CLI::App& app, CliOptions& options, OwnOptions& own) {
  AddAnswerOptions(app, options);
  app.add_flag("-f,--force", static_cast<ConvertOptions&>(own).force, Text(MsgId::HelpOptForce));
  AddSettingsOptions(app, options);
  AddReportOptions(app, options);
}

int Run(const CliOptions& given, const OwnOptions& own) {
  CliOptions options = given;
  const bool force = static_cast<const ConvertOptions&>(own).force;
  const std::string& in = options.operands[0];
  const std::string& out = options.operands[1];
  // The song on standard output keeps it: the table goes to standard error,
  // JSON has no place there.
  // A song is no text for a terminal, as gzip's output is none.
  if (!force && StreamIsTerminal(out == "-" ? 1 : OwnStream(out))) {
    return UsageError(Say(MsgId::SongToTerminal));
  }
  if (OnStandardOutput(out)) {
    if (options.report.json) {
      return UsageError(Say(MsgId::TwoOnStdout, "--report=json", out.c_str()));
    }
    if (OnStandardOutput(options.report.jsonPath)) {
      const std::string option = "--report-json " + options.report.jsonPath;
      return UsageError(Say(MsgId::TwoOnStdout, option.c_str(), out.c_str()));
    }
    options.report.textOnStderr = true;
  }
  Settings settings;
  std::string iniPath, error;
  if (!BuildSettings(options, settings, iniPath, error)) return UsageError(error);
  // The song never goes over the settings file, as the report never does.
  error = SameFileRefusal(nullptr, out, {iniPath});
  if (!error.empty()) return UsageError(error);
  if (!CheckReportPath(options.report, {in, out, iniPath}, error)) return UsageError(error);
  JobResult job = RunConversion(settings, in, out, options.answer, options.report.Wanted(),
                                [](const std::string& line) { PrintErr(line + "\n"); });
  if (options.report.Wanted()) {
    const BatchFileResult file{
        in, out, job.converted ? BatchOutcome::Converted : BatchOutcome::NotConverted, job.report};
    ConsolePrompt prompt(options.answer);
    if (!EmitReports(options.report, {file}, settings, false, prompt)) return kExitFailed;
  }
  return job.converted || job.skipped ? kExitOk : kExitFailed;
}

}  // namespace

const CommandSpec kConvertCommand = {
    "convert",
    MsgId::HelpOperandsInOut,
    MsgId::HelpConvertSummary,
    MsgId::HelpConvertAbout,
    MakeOwn<ConvertOptions>,
    Declare,
    Run,
    // Its operands: INPUT and OUTPUT.
    2,
    2,
    MsgId::ConvertNeeds,
    true,
};

}  // namespace quilmo
