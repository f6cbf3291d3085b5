// Loading and saving the four tables through the profile functions, and the
// start-up of the settings. A load reads the file once; a save writes every
// row it stores in one rewrite of the file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/settings_place.h"
#include "settings/setting_rules.h"
#include "settings/settings_table.h"

namespace quilmo {

const char* StoredValue(const ProfileReading& file, const SettingRow& row,
                        char (&value)[kSettingTextMax + 1]) {
  value[0] = '\0';
  file.Get(row.section, row.key, kMissingValue, value, sizeof value);
  return std::strcmp(value, kMissingValue) == 0 ? nullptr : value;
}

namespace {

void LoadTableFrom(Settings& s, SettingsTable table, const ProfileReading& file,
                   const OddValueNote& oddValue) {
  for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
    if (row->section[0] == '\0') continue;
    char stored[kSettingTextMax + 1];
    const char* value = StoredValue(file, *row, stored);
    if (value == nullptr) continue;
    SetSettingValue(s, *row, value);
    if (oddValue && StoredValueFault(*row, value) != ValueFault::None) oddValue(*row, value);
  }
}

// The value texts of the rows, kept alive for the one write that stores them.
struct PendingValues {
  std::vector<std::string> texts;
  std::vector<ProfileValue> values;

  void Add(const Settings& s, const SettingRow& row) {
    if (row.section[0] == '\0') return;
    texts.push_back(FormatSettingValue(s, row));
    values.push_back(ProfileValue{row.section, row.key, nullptr});
  }
  bool WriteTo(const char* iniPath) {
    if (iniPath == nullptr || iniPath[0] == '\0') return false;
    for (size_t i = 0; i < values.size(); ++i) values[i].value = texts[i].c_str();
    return WriteProfileStrings(values.data(), values.size(), iniPath);
  }
};

}  // namespace

void LoadTable(Settings& s, SettingsTable table, const char* iniPath) {
  if (iniPath == nullptr || iniPath[0] == '\0') return;
  LoadTableFrom(s, table, ProfileReading(iniPath), OddValueNote());
}

bool SaveTable(const Settings& s, SettingsTable table, const char* iniPath) {
  PendingValues pending;
  for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) pending.Add(s, *row);
  return pending.WriteTo(iniPath);
}

bool SaveSetting(const Settings& s, const SettingRow& row, const char* iniPath) {
  PendingValues pending;
  pending.Add(s, row);
  return pending.WriteTo(iniPath);
}

bool SaveSettingRows(const Settings& s, const std::vector<const SettingRow*>& rows,
                     const char* iniPath) {
  PendingValues pending;
  for (const SettingRow* row : rows) pending.Add(s, *row);
  return pending.WriteTo(iniPath);
}

ProfileState LoadSettings(Settings& s, const char* iniPath, const OddValueNote& oddValue) {
  if (iniPath == nullptr || iniPath[0] == '\0') return ProfileState::Missing;
  // One reading of the file for every table: a save by another process
  // meanwhile cannot give this load half of each version.
  ProfileReading file(iniPath);
  for (SettingsTable table : kAllTables) LoadTableFrom(s, table, file, oddValue);
  return file.State();
}

bool SaveSettings(const Settings& s, const char* iniPath) {
  // Every table in one rewrite of the file, in table order.
  PendingValues pending;
  for (SettingsTable table : kAllTables) {
    for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) pending.Add(s, *row);
  }
  return pending.WriteTo(iniPath);
}

ProfileState InitSettings(Settings& s, char* iniPath) {
  SetDefaults(s);
  // The path is formed once and kept for the whole run, even when a file
  // dialog later changes the current directory. A path that would not fit
  // is not cut to a different file's name: the run goes on with the
  // defaults and saves nothing.
  std::string path;
  iniPath[0] = '\0';
  if (SettingsFileInCurrentDirectory(path)) std::snprintf(iniPath, kPathSize, "%s", path.c_str());
  ProfileState state = LoadSettings(s, iniPath);
  ForceStartupValues(s);
  return state;
}

ProfileState InitSettingsFrom(Settings& s, const char* iniPath, const OddValueNote& oddValue) {
  SetDefaults(s);
  ProfileState state = LoadSettings(s, iniPath, oddValue);
  ForceStartupValues(s);
  return state;
}

}  // namespace quilmo
