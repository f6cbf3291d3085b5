/*
 * Turns the parsed command line into the settings of a run and answers the job's questions on the
 * terminal. BuildSettings finds the settings file, takes its lock when asked, builds the values
 * and says the warnings; LockAndReread repeats the lock and the reading for a run that began
 * without a lock and then saves. ConsolePrompt hands messages on as lines and remembers whether
 * its last question ended in No, so a kept output can be told from a failure.
 */
#include "cli/options.h"

#include <cerrno>
#include <iostream>

#include "cli/output.h"
#include "platform/console.h"
#include "platform/profile.h"
#include "platform/settings_place.h"
#include "settings/setting_input.h"
#include "settings/settings_table.h"

namespace quilmo {

SettingInput InputOf(const CliOptions& options) {
  SettingInput input;
  input.channels = options.channels;
  input.sets = options.sets;
  return input;
}

// Handed to ProfileLock::Lock as its callback; the static flag spans every lock of the process, so
// a second wait stays silent.
void SayWaitingForLock() {
  static bool said = false;
  if (said) return;
  said = true;
  SayWarning(Say(MsgId::LockWaiting));
}

namespace {

// The settings file's lock, its folder made first when it is the user's
// settings folder (folderError: why it could not be made, or 0).
bool LockSettingsFile(const SettingsPlace& place, ProfileLock& lock, int* folderError,
                      std::string& error) {
  // Cleared first, so that an errno left by an earlier call is not taken for the reason the folder
  // could not be made.
  errno = 0;
  const bool made = MakeSettingsFolder(place);
  // A failure that set no errno is given as ENOTDIR, since 0 means that the folder is there.
  if (folderError != nullptr) *folderError = made ? 0 : errno != 0 ? errno : ENOTDIR;
  // Tried even when the folder could not be made: the caller then gets both the lock's error and
  // folderError.
  if (lock.Lock(place.path.c_str(), SayWaitingForLock)) return true;
  error = place.path + ": " + Say(MsgId::LockFailed) + ": " + lock.Reason();
  return false;
}

}  // namespace

bool BuildSettings(const CliOptions& options, Settings& settings, std::string& iniPath,
                   std::string& error, ProfileLock* lock, int* folderError,
                   Settings* held) {
  SettingsPlace place;
  if (!FindSettingsPlace(options.iniPath, place, error)) return false;
  iniPath = place.path;
  std::string warning;
  if (!CheckNamedSettingsFile(place, warning, error)) return false;
  if (!warning.empty()) SayWarning(warning);
  // A run that saves into the folder of the user's settings makes it.
  if (lock != nullptr && !LockSettingsFile(place, *lock, folderError, error)) return false;
  BuiltSettings built;
  const bool taken = BuildRunSettings(iniPath, InputOf(options), built);
  // Said before the result is looked at, so a refused --set does not swallow the warnings gathered
  // with it.
  for (const std::string& line : built.lines) SayWarning(line);
  if (!taken) {
    error = built.error;
    return false;
  }
  // settings changes only on success, while iniPath is already set when a later step fails.
  settings = built.run;
  if (held != nullptr) *held = built.held;
  if (held == nullptr) SayHeldOverrides(built.held, settings, iniPath);
  return true;
}

void SayHeldOverrides(const Settings& held, const Settings& run, const std::string& iniPath) {
  for (const std::string& line : HeldOverrides(held, run, iniPath)) SayWarning(line);
}

bool LockAndReread(const CliOptions& options, Settings& settings, const std::string& iniPath,
                   std::string& error, ProfileLock& lock, int* folderError) {
  SettingsPlace place;
  if (!FindSettingsPlace(options.iniPath, place, error)) return false;
  if (!LockSettingsFile(place, lock, folderError, error)) return false;
  // Built aside, so a refused option leaves the caller's settings as they were.
  Settings fresh;
  InitSettingsFrom(fresh, iniPath.c_str());
  if (!ApplyInput(fresh, InputOf(options), error)) return false;
  settings = fresh;
  return true;
}

ConsolePrompt::ConsolePrompt(Answer answer)
    : answer_(answer), emit_([](const std::string& line) { PrintErr(line + "\n"); }) {}

void ConsolePrompt::ShowMessage(const Message& message) { emit_(Line(message)); }

bool ConsolePrompt::AskYesNo(const Message& message) {
  // --yes replaces without a word, as cp -f does; --no keeps the output,
  // which is no failure.
  if (answer_ != Answer::Ask) {
    // Set anew by each question: a Yes also clears what an earlier No left.
    skipped_ = answer_ == Answer::No;
    return answer_ == Answer::Yes;
  }
  const std::string line = Line(message);
  if (!StdinIsTerminal()) {
    // Nobody to ask: nothing is ever overwritten by accident.
    emit_(line + " n");
    skipped_ = true;
    return false;
  }
  PrintErr(line + Text(MsgId::AskSuffix));
  std::string reply;
  if (!std::getline(std::cin, reply)) {
    // End of input counts as No; the break keeps the next message off the question's line.
    PrintErr("\n");
    skipped_ = true;
    return false;
  }
  // Only these four spellings replace the file; "YES", " y" or an empty line keeps it.
  const bool yes = reply == "y" || reply == "Y" || reply == "yes" || reply == "Yes";
  skipped_ = !yes;
  return yes;
}

}  // namespace quilmo
