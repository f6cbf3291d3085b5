// Loading and saving the four tables through the profile functions, and the
// start-up of the settings.
#include <cstdio>
#include <cstring>

#include "platform/profile.h"
#include "settings/settings_table.h"

namespace quilmo {

void LoadTable(Settings& s, SettingsTable table, const char* iniPath) {
  if (iniPath == nullptr || iniPath[0] == '\0') return;
  for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
    if (row->section[0] == '\0') continue;
    char value[kSettingTextMax + 1] = {};
    ReadProfileString(row->section, row->key, kMissingValue, value, sizeof value, iniPath);
    // "Err!" is what a missing key reads as, so a stored "Err!" counts as
    // missing too: the variable keeps its value.
    if (std::strcmp(value, kMissingValue) == 0) continue;
    SetSettingValue(s, *row, value);
  }
}

void SaveTable(const Settings& s, SettingsTable table, const char* iniPath) {
  if (iniPath == nullptr || iniPath[0] == '\0') return;
  for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
    if (row->section[0] == '\0') continue;
    // A file that cannot be written loses this run's changes, silently.
    WriteProfileString(row->section, row->key, FormatSettingValue(s, *row).c_str(), iniPath);
  }
}

void LoadSettings(Settings& s, const char* iniPath) {
  for (SettingsTable table : kAllTables) LoadTable(s, table, iniPath);
}

void SaveSettings(const Settings& s, const char* iniPath) {
  for (SettingsTable table : kAllTables) SaveTable(s, table, iniPath);
}

void InitSettings(Settings& s, char* iniPath) {
  SetDefaults(s);
  // The path is formed once and kept for the whole run, even when a file
  // dialog later changes the current directory. The directory text is taken
  // as it is: a root that ends in a separator gets a second one, which the
  // file system reads the same way.
  char dir[kPathSize] = {};
  iniPath[0] = '\0';
  if (CurrentDirectory(dir, sizeof dir)) {
    int n = std::snprintf(iniPath, kPathSize, "%s%cquilmo.ini", dir, kPathSeparator);
    // A path that would not fit is not cut to a different file's name: the
    // run goes on with the defaults and saves nothing.
    if (n < 0 || n >= kPathSize) iniPath[0] = '\0';
  }
  LoadSettings(s, iniPath);
  ForceStartupValues(s);
}

void InitSettingsFrom(Settings& s, const char* iniPath) {
  SetDefaults(s);
  LoadSettings(s, iniPath);
  ForceStartupValues(s);
}

}  // namespace quilmo
