// Command-line options shared by every quilmo command.
#pragma once

#include <string>
#include <vector>

#include "cli/report.h"
#include "platform/prompt.h"
#include "settings/settings_vars.h"

namespace quilmo {

enum class Answer { Ask, Yes, No };

struct CliOptions {
  std::string command;
  std::vector<std::string> operands;  // paths, in the order given
  Answer answer = Answer::Ask;
  std::vector<std::string> sets;  // SECTION.KEY=VALUE, in the order given
  std::string iniPath;            // empty: quilmo.ini in the current directory
  bool help = false;
  ReportOptions report;  // --report[=json], --report-json; roll: --from, --to, --png
};

// False with a reason for a usage error.
bool ParseOptions(int argc, char** argv, CliOptions& options, std::string& error);

// The settings a command runs with: what the Windows program would start
// with (defaults, the settings file, the four forced values), then each --set
// in order. iniPath receives the settings file used. False with a reason for
// a --set that names no setting.
bool BuildSettings(const CliOptions& options, Settings& settings, std::string& iniPath,
                   std::string& error);

// The job's message boxes as lines on stderr; the overwrite question is
// answered by --yes / --no, else asked on the terminal, else answered No.
class ConsolePrompt : public UserPrompt {
 public:
  explicit ConsolePrompt(Answer answer) : answer_(answer) {}
  void ShowMessage(const char* text) override;
  bool AskYesNo(const char* text) override;

 private:
  Answer answer_;
};

}  // namespace quilmo
