// quilmo settings: every setting of this run (defaults, the settings file,
// the forced values, --set) in the settings file's own syntax, as a save
// into a fresh file would lay it out: sections in the order they first
// occur in the tables, each with its keys in table order.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "settings/settings_table.h"

namespace quilmo {

int RunSettingsCommand(const CliOptions& options) {
  if (!options.operands.empty()) return UsageError("settings takes no operands");
  Settings settings;
  std::string iniPath, error;
  if (!BuildSettings(options, settings, iniPath, error)) return UsageError(error);

  std::vector<std::string> sections;
  for (SettingsTable table : kAllTables) {
    for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
      bool known = false;
      for (const std::string& s : sections) known = known || s == row->section;
      if (!known && row->section[0] != '\0') sections.push_back(row->section);
    }
  }
  for (const std::string& section : sections) {
    std::printf("[%s]\n", section.c_str());
    for (SettingsTable table : kAllTables) {
      for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
        if (section != row->section) continue;
        std::printf("%s=%s\n", row->key, FormatSettingValue(settings, *row).c_str());
      }
    }
  }
  return kExitOk;
}

}  // namespace quilmo
