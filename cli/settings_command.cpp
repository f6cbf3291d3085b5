// quilmo settings: every setting of this run (defaults, the settings file,
// the forced values, --set) in the settings file's own syntax, as a save
// into a fresh file would lay it out: sections in the order they first
// occur in the tables, each with its keys in table order.
//
// quilmo settings --describe: every setting with its dialog label, the
// value a run starts with, what it takes and what it does, from the
// tables and their descriptions.
//
// quilmo settings --save: the --channels and --set of the line written
// into the settings file in one save under its lock, a line for each key
// that changed.
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/output.h"
#include "platform/files.h"
#include "platform/settings_place.h"
#include "settings/setting_input.h"
#include "settings/settings_table.h"

namespace quilmo {
namespace {

// quilmo settings --path: the settings file on the first line, why that one
// on the second.
int ShowPath(const CliOptions& options) {
  SettingsPlace place;
  std::string error;
  if (!FindSettingsPlace(options.iniPath, place, error)) return UsageError(error);
  PrintOut(place.path + "\n" + SettingsPlaceReason(place) + "\n");
  return kExitOk;
}

// quilmo settings --save: --channels and --set applied to the values the
// file holds (not to what a run makes of them: channel 10 and the sort
// order are the file's), the rows that changed saved in one rewrite under
// the lock a batch takes, then a line for each on standard output.
int Save(const CliOptions& options) {
  if (options.sets.empty() && options.channels.empty()) return UsageError(Say(MsgId::SaveNeeds));
  // A refused --set is a usage error before the file is locked (and the
  // user's settings folder made).
  std::string error;
  Settings probe;
  SetDefaults(probe);
  if (!ApplyInput(probe, InputOf(options), error)) return UsageError(error);
  Settings run, held;
  std::string iniPath;
  ProfileLock lock;
  int folderError = 0;
  if (!BuildSettings(options, run, iniPath, error, &lock, &folderError, &held)) {
    if (!lock.Failed()) return UsageError(error);
    SayLine(error);
    return kExitFailed;
  }
  Settings saved = held;
  std::vector<const SettingRow*> named;
  ApplyInput(saved, InputOf(options), error, &named);
  // A row changes when its value does, or when the line names it and the
  // file holds it in another spelling (Dif_ch=99, read as 3, saved as 3).
  const ProfileReading file(iniPath.c_str());
  char stored[kSettingTextMax + 1];
  const SettingChanges changes = ChangedSettings(held, saved, named, [&](const SettingRow& row) {
    return StoredValue(file, row, stored);
  });
  if (changes.rows.empty()) {
    SayWarning(iniPath + ": " + Say(MsgId::SaveNothing));
  } else if (!SaveSettingRows(saved, changes.rows, iniPath.c_str())) {
    SayError(Msg(MsgId::SettingsNotSaved, iniPath, folderError != 0 ? folderError : LastFileError()));
    return kExitFailed;
  }
  lock.Unlock();
  PrintOut(changes.lines);
  // What the file holds now and every run reads otherwise.
  Settings later = saved;
  ForceStartupValues(later);
  SayHeldOverrides(saved, later, iniPath);
  return kExitOk;
}

struct SettingsOptions : OwnOptions {
  bool describe = false;  // every setting explained
  bool path = false;      // which settings file, and why
  bool save = false;      // --channels and --set saved into the settings file
};

void Declare(CLI::App& app, CliOptions& options, OwnOptions& own) {
  SettingsOptions& settings = static_cast<SettingsOptions&>(own);
  app.add_flag("--describe", settings.describe, Text(MsgId::HelpOptDescribe));
  app.add_flag("--path", settings.path, Text(MsgId::HelpOptPath));
  app.add_flag("--save", settings.save, Text(MsgId::HelpOptSave));
  AddSettingsOptions(app, options);
}

int Run(const CliOptions& options, const OwnOptions& own) {
  const SettingsOptions& asked = static_cast<const SettingsOptions&>(own);
  if (asked.save && (asked.path || asked.describe)) {
    return UsageError(Say(MsgId::SaveAlone, asked.path ? "--path" : "--describe"));
  }
  if (asked.save) return Save(options);
  if (asked.path) return ShowPath(options);
  Settings settings;
  std::string iniPath, error;
  if (!BuildSettings(options, settings, iniPath, error)) return UsageError(error);
  if (asked.describe) {
    // What a run without a settings file starts with.
    Settings start;
    SetDefaults(start);
    ForceStartupValues(start);
    PrintOut(DescribeSettings(start));
    return kExitOk;
  }
  PrintOut(SettingsFileText(settings));
  return kExitOk;
}

}  // namespace

const CommandSpec kSettingsCommand = {
    "settings",
    kNoOperands,
    MsgId::HelpSettingsSummary,
    MsgId::HelpSettingsAbout,
    MakeOwn<SettingsOptions>,
    Declare,
    Run,
    // no operands
};

}  // namespace quilmo
