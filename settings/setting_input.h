// Settings as a user types them in: --set and --channels, the values of a
// settings file that a --set would refuse, and the settings a run starts
// with. Every answer is data in the run's language (a refusal, the lines a
// front end says after its "quilmo: "); nothing here prints, and the
// settings file's place and lock are the front end's.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/settings_place.h"
#include "settings/settings_table.h"
#include "settings/settings_vars.h"

namespace quilmo {

// The settings file of a run: iniOption (--ini PATH) when given, else
// DefaultSettingsPlace. False with a reason for a usage error (a path longer
// than 259 bytes, which is never cut to fit: it would name another file).
bool FindSettingsPlace(const std::string& iniOption, SettingsPlace& place, std::string& error);

// Why the run takes the settings file it takes (settings --path): given by
// --ini, by $QUILMO_INI, found in the current folder, in the user's
// settings folder; and that it does not exist yet.
std::string SettingsPlaceReason(const SettingsPlace& place);

// A settings file named by --ini or $QUILMO_INI (place.source) checked
// before it is read: false with the refusal for a folder or a file that
// cannot be looked at; one that does not exist is no refusal (the defaults
// are used), warning then says so.
bool CheckNamedSettingsFile(const SettingsPlace& place, std::string& warning, std::string& error);

// What a --set of the row takes, as its refusals and settings --describe
// say it: "CHECKED | UNCHECKED", "0..1023 ms", "text of at most 15 bytes".
std::string Takes(const SettingRow& row);

// One --set checked against the tables and the rules of setting_rules.h
// and applied: the section and key must name a setting (the section may go
// unsaid for a key of one section only), a check box takes CHECKED or
// UNCHECKED (or 1/0, yes/no, on/off, true/false), a number is a number in
// the range its dialog and the conversion take, SecName gets the dialog's
// leading ".", TopName must pass the dialog's test, and a text never
// exceeds its field. False with the reason, settings untouched. named
// (when given) receives the row the --set names.
bool ApplySet(Settings& settings, const std::string& set, std::string& error,
              const SettingRow** named = nullptr);

// --channels LIST: the channel check boxes of the list on, every other off
// (channel 10 too unless listed). False with the reason, settings untouched.
bool ApplyChannels(Settings& settings, const std::string& list, std::string& error);

// What a run types in: each --channels list and each --set, in the order
// given.
struct SettingInput {
  std::vector<std::string> channels;
  std::vector<std::string> sets;
};

// Every --channels, then every --set (so that a --set of a channel's check
// box may follow a --channels). False with the first refusal; the settings
// then hold what came before it. named, when given,
// receives the row each names, a --channels naming all sixteen.
bool ApplyInput(Settings& settings, const SettingInput& input, std::string& error,
                std::vector<const SettingRow*>* named = nullptr);

// What is said of a value of the settings file that a --set would refuse
// (a hand-edited number out of range, a check box neither CHECKED nor
// UNCHECKED), once the load has taken it as the Windows program takes it
// and settings hold what it made of it.
std::string OddValueText(const Settings& settings, const SettingRow& row, const char* text);

// The settings a run starts with, and what there is to say of them.
struct BuiltSettings {
  Settings run;   // the run's settings
  Settings held;  // as the file holds them: before the forced values and the input (a forced
                  // value the file leaves out as every run starts it)
  ProfileState state = ProfileState::Missing;
  // Warnings, each a line after "quilmo: ": every value of the file that a
  // --set would refuse (with the value used) in the order read, then what
  // the reading found of the file (UTF-16, unreadable, too large).
  std::vector<std::string> lines;
  std::string error;  // the refusal of a --channels or --set
};

// What the Windows program would start with (defaults, the settings file
// at iniPath read as it reads it, the four forced values), then the input.
// False with built.error for a refused --channels or --set; built.lines
// hold what there is to say either way.
bool BuildRunSettings(const std::string& iniPath, const SettingInput& input, BuiltSettings& built);

// A warning line for each value of the settings file (held) that every run
// overrides and the run's settings (run) do not have: channel 10's check
// box of ChgSet, a sort order other than ascending. Each line says how a
// run gets it.
std::vector<std::string> HeldOverrides(const Settings& held, const Settings& run,
                                       const std::string& iniPath);

// Each row of the four tables, section by section in the order the
// sections first occur, each section's keys in table order: as a save into
// a fresh file lays them out.
void ForEachRowBySection(const std::function<void(const SettingRow& row)>& f);

// The settings in the settings file's own syntax, every section and key in
// ForEachRowBySection's order.
std::string SettingsFileText(const Settings& settings);

// Every setting with its label (and its dialog's own text beside a label
// in another language), the value start gives it, what it takes and what
// it does: three lines a setting.
std::string DescribeSettings(const Settings& start);

// The rows a save of saved over held changes, and a line for each
// ("OutSet.Dif_ch: 3 -> 5"). A row changes when its value does, or when
// named holds it and the file keeps it in another spelling (stored: the
// file's text of a row, nullptr for a row it does not hold).
struct SettingChanges {
  std::vector<const SettingRow*> rows;
  std::string lines;
};
SettingChanges ChangedSettings(const Settings& held, const Settings& saved,
                               const std::vector<const SettingRow*>& named,
                               const std::function<const char*(const SettingRow& row)>& stored);

}  // namespace quilmo
