// quilmo settings: every setting of this run (defaults, the settings file,
// the forced values, --set) in the settings file's own syntax, as a save
// into a fresh file would lay it out: sections in the order they first
// occur in the tables, each with its keys in table order.
//
// quilmo settings --describe: every setting with its dialog label, the
// value a run starts with, what it takes and what it does, from the
// tables and their descriptions.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/language.h"
#include "cli/output.h"
#include "platform/files.h"
#include "platform/settings_place.h"
#include "settings/settings_table.h"

namespace quilmo {
namespace {

std::vector<std::string> Sections() {
  std::vector<std::string> sections;
  for (SettingsTable table : kAllTables) {
    for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
      bool known = false;
      for (const std::string& s : sections) known = known || s == row->section;
      if (!known && row->section[0] != '\0') sections.push_back(row->section);
    }
  }
  return sections;
}

int Describe(const Settings& start) {
  for (const std::string& section : Sections()) {
    for (SettingsTable table : kAllTables) {
      for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
        if (section != row->section) continue;
        const SettingInfo& info = DescribeSetting(*row);
        std::string label = RunInJapanese() ? ForChannel(info.labelJa, row->key)
                                            : ForChannel(info.labelEn, row->key);
        if (!RunInJapanese() && info.labelJa[0] != '\0') {
          label += " (" + ForChannel(info.labelJa, row->key) + ")";
        }
        if (info.labelJa[0] == '\0') label += Tr(" (no dialog)", " (ダイアログなし)");
        std::string value = FormatSettingValue(start, *row);
        PrintOut(std::string(row->section) + "." + row->key + "  " + label + "\n");
        PrintOut(std::string("    ") + Tr("default: ", "初期値: ") +
                 (value.empty() ? std::string(Tr("(empty)", "(空)")) : value) +
                 Tr("   takes: ", "   値: ") + Takes(*row) + "\n");
        PrintOut("    " + ForChannel(RunInJapanese() ? info.whatJa : info.whatEn, row->key) + "\n");
      }
    }
  }
  return kExitOk;
}

// quilmo settings --path: the settings file on the first line, why that one
// on the second.
int ShowPath(const CliOptions& options) {
  SettingsPlace place;
  std::string error;
  if (!FindSettingsFile(options, place, error)) return UsageError(error);
  std::string why;
  switch (place.source) {
    case SettingsSource::Option:
      why = Tr("given by --ini", "--ini で指定");
      break;
    case SettingsSource::Environment:
      why = Tr("given by $QUILMO_INI", "$QUILMO_INI で指定");
      break;
    case SettingsSource::CurrentDirectory:
      why = Tr("quilmo.ini in the current directory", "カレントディレクトリの quilmo.ini");
      break;
    case SettingsSource::ConfigHome:
      why = Tr("$XDG_CONFIG_HOME/quilmo/quilmo.ini: no --ini, no $QUILMO_INI, no ./quilmo.ini",
               "$XDG_CONFIG_HOME/quilmo/quilmo.ini: --ini も $QUILMO_INI も ./quilmo.ini もなし");
      break;
    case SettingsSource::ConfigHomeDefault:
      why =
          Tr("~/.config/quilmo/quilmo.ini: no --ini, no $QUILMO_INI, no ./quilmo.ini, "
             "no $XDG_CONFIG_HOME",
             "~/.config/quilmo/quilmo.ini: --ini も $QUILMO_INI も ./quilmo.ini も "
             "$XDG_CONFIG_HOME もなし");
      break;
  }
  if (!PathExists(place.path.c_str())) {
    why += Tr("; not there yet (the first save makes it)",
              "。まだありません (最初の保存で作られます)");
  }
  PrintOut(place.path + "\n" + why + "\n");
  return kExitOk;
}

}  // namespace

int RunSettingsCommand(const CliOptions& options) {
  if (!options.operands.empty()) {
    return UsageError(Tr("settings takes no operands", "settings には引数を指定できません"));
  }
  if (options.path) return ShowPath(options);
  Settings settings;
  std::string iniPath, error;
  if (!BuildSettings(options, settings, iniPath, error)) return UsageError(error);
  if (options.describe) {
    // What a run without a settings file starts with.
    Settings start;
    SetDefaults(start);
    ForceStartupValues(start);
    return Describe(start);
  }
  for (const std::string& section : Sections()) {
    PrintOut("[" + section + "]\n");
    for (SettingsTable table : kAllTables) {
      for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
        if (section != row->section) continue;
        PrintOut(std::string(row->key) + "=" + FormatSettingValue(settings, *row) + "\n");
      }
    }
  }
  return kExitOk;
}

}  // namespace quilmo
