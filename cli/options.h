// Command-line options shared by every quilmo command.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/report.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/settings_place.h"
#include "settings/setting_input.h"
#include "settings/settings_table.h"
#include "settings/settings_vars.h"

namespace quilmo {

enum class Answer { Ask, Yes, No };

// What the command line was given of the options every command takes or
// several share (each command's own are its file's: OwnOptions in
// commands.h). The texts of numbers are read by the commands.
struct CliOptions {
  std::vector<std::string> operands;  // paths, in the order given
  Answer answer = Answer::Ask;
  std::vector<std::string> sets;      // [SECTION.]KEY=VALUE, in the order given
  std::vector<std::string> channels;  // --channels 1,2,5-8, in the order given
  std::string iniPath;                // empty: the settings file of DefaultSettingsPlace
  bool help = false;
  ReportOptions report;  // convert, batch: --report[=json], --report-json
  // As parsed, before they become answer and the run's loudness.
  bool yes = false;
  bool no = false;
  bool quiet = false;  // errors only: no warnings
  bool verbose = false;
  std::string reportFormat;  // --report's value
};

// The --channels and --set of the line, in the order given.
SettingInput InputOf(const CliOptions& options);

// The line a run says when it waits more than a second for the settings
// file's lock: once a run, however often it waits.
void SayWaitingForLock();

// The settings a command runs with: what the Windows program would start
// with (defaults, the settings file as it reads it, the four forced
// values), then --channels, then each --set in order. iniPath receives the
// settings file used (FindSettingsPlace). False with a reason for a --set
// that is refused, a --ini that cannot be a file, or a settings path
// longer than 259 bytes; a --ini or $QUILMO_INI that does not exist and
// the lines of BuildRunSettings (setting_input.h) are said once on stderr. With lock,
// the settings file's lock is taken before it is read (and held as long as
// the lock lives; its folder made first when it is the user's settings
// folder); a lock that cannot be had is false too, with lock->Failed().
// folderError then receives why that folder could not be made (0 when it
// was there or made), for a save there that fails.
// held (when given) receives the values as the file holds them, before the
// forced values, --channels and --set (a forced value the file leaves out
// as every run starts it). Unless held is asked for (a save, which says
// what the file holds once saved), a forced value the file holds that this
// run does not get is said once (SayHeldOverrides).
bool BuildSettings(const CliOptions& options, Settings& settings, std::string& iniPath,
                   std::string& error, ProfileLock* lock = nullptr, int* folderError = nullptr,
                   Settings* held = nullptr);

// Warns of each value of the settings file (held) that every run overrides
// and the run's settings (run) do not have (HeldOverrides). Nothing under
// --quiet.
void SayHeldOverrides(const Settings& held, const Settings& run, const std::string& iniPath);

// For settings built without a lock (BuildSettings above) that a run then
// saves into: the settings file's lock taken as BuildSettings takes it, and
// the settings read again under it, without a word (BuildSettings has said
// what there was to say).
bool LockAndReread(const CliOptions& options, Settings& settings, const std::string& iniPath,
                   std::string& error, ProfileLock& lock, int* folderError);

// The job's message boxes as lines, each handed to emit; the overwrite
// question is answered by --yes / --no, else asked on the terminal, else
// answered No. Texts in the run's language.
class ConsolePrompt : public UserPrompt {
 public:
  using Emit = std::function<void(const std::string& line)>;
  // Lines to stderr as they come.
  explicit ConsolePrompt(Answer answer);
  ConsolePrompt(Answer answer, Emit emit) : answer_(answer), emit_(std::move(emit)) {}
  void ShowMessage(const Message& message) override;
  bool AskYesNo(const Message& message) override;
  // The last question was answered No: the output was kept.
  bool Skipped() const { return skipped_; }

 private:
  Answer answer_;
  bool skipped_ = false;
  Emit emit_;
};

}  // namespace quilmo
