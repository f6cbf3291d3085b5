// The settings file reader and writer on any file content: load, save of
// one key, load again; then a save of the key's whole table and a load.
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/fuzz_cases.h"
#include "platform/profile.h"
#include "settings/settings_table.h"

namespace quilmo::fuzz {
namespace {

struct TableRow {
  SettingsTable table;
  const SettingRow* row;
};

std::vector<TableRow> AllRows() {
  std::vector<TableRow> rows;
  for (SettingsTable table : kAllTables) {
    for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
      rows.push_back({table, row});
    }
  }
  return rows;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(f);
}

// The value of a row as the settings file would hold it, for messages.
std::string Shown(const Settings& s, const SettingRow& row) {
  return std::string(row.section) + "." + row.key + "=\"" + FormatSettingValue(s, row) + "\"";
}

// The leading decimal integer of a stored value, read by the rules of the
// settings file: blanks skipped, one sign, digits; none gives 0; a number
// beyond 32 bits stops at the nearest 32-bit value.
int32_t LeadingInteger(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = *text == '-';
  if (*text == '+' || *text == '-') ++text;
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > int64_t{1} << 32) value = int64_t{1} << 32;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// What loading the stored text gives the row's variable.
bool LoadsAs(const Settings& s, const SettingRow& row, const char* stored) {
  switch (row.kind) {
    case SettingKind::Integer:
      return IntegerOf(s, row) == LeadingInteger(stored);
    case SettingKind::Check:
      return IntegerOf(s, row) == (std::strcmp(stored, "CHECKED") == 0);
    case SettingKind::Text:
      return std::strcmp(TextOf(s, row), stored) == 0;
    case SettingKind::End:
      break;
  }
  return true;
}

// The rows of one table back to their defaults.
void ResetTable(Settings& s, SettingsTable table, const Settings& defaults) {
  for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
    SetSettingValue(s, *row, FormatSettingValue(defaults, *row).c_str());
  }
}

std::string Differences(const Settings& got, const Settings& want, const char* when) {
  for (const TableRow& r : AllRows()) {
    if (FormatSettingValue(got, *r.row) != FormatSettingValue(want, *r.row)) {
      return std::string(when) + ": " + Shown(got, *r.row) + ", expected " + Shown(want, *r.row);
    }
  }
  return "";
}

// The lines of a file without their endings and the carriage returns in
// front of them, which reading ignores (a last line without an ending
// included, a byte order mark kept as part of the first).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl;
    std::string line = text.substr(pos, end - pos);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    pos = nl == std::string::npos ? text.size() : nl + 1;
  }
  return lines;
}

// A write of one key leaves every other line where it was: the files
// differ in one place only, where at most one old line (the key's) gave way
// to at most two new ones (a section header and the key).
std::string OtherLinesKept(const std::string& before, const std::string& after) {
  std::vector<std::string> old = Lines(before), now = Lines(after);
  size_t n = old.size(), m = now.size(), head = 0, tail = 0;
  while (head < n && head < m && old[head] == now[head]) ++head;
  while (tail < n - head && tail < m - head && old[n - 1 - tail] == now[m - 1 - tail]) ++tail;
  if (n - head - tail > 1) return "writing one key lost other lines of the file";
  if (m - head - tail > 2) return "writing one key added more than two lines";
  return "";
}

}  // namespace

std::string IniCase(const uint8_t* data, size_t size, const std::string& scratch) {
  static const std::vector<TableRow> rows = AllRows();
  if (size < 2) return "";
  const TableRow& chosen = rows[data[0] % rows.size()];
  const SettingRow& row = *chosen.row;
  size_t textSize = std::min<size_t>(data[1], size - 2);
  std::string text(reinterpret_cast<const char*>(data + 2), textSize);
  text.resize(std::strlen(text.c_str()));  // a C text ends at its NUL
  const uint8_t* file = data + 2 + textSize;
  size_t fileSize = size - 2 - textSize;

  std::string path = scratch + "/quilmo.ini";
  if (!WriteFile(path, file, fileSize)) return "cannot write " + path;
  std::string before = ReadFile(path);

  // UTF-16 text is not read here, and never written over: every setting
  // keeps its default, and a save fails and leaves the file as it was.
  if (before.compare(0, 2, "\xFF\xFE") == 0) {
    Settings defaults, loaded;
    SetDefaults(defaults);
    loaded = defaults;
    if (LoadSettings(loaded, path.c_str()) != ProfileState::Utf16) {
      return "a UTF-16 file was read as another kind";
    }
    std::string fault = Differences(loaded, defaults, "loading a UTF-16 file");
    if (!fault.empty()) return fault;
    if (WriteProfileString(row.section, row.key, "1", path.c_str()) ||
        SaveSettings(loaded, path.c_str()) || ReadFile(path) != before) {
      return "a UTF-16 file was written over";
    }
    return "";
  }

  // Load: the chosen row takes what the file holds for it, by the rules of
  // its kind; a missing key, or one stored as "Err!", leaves the default.
  Settings defaults;
  SetDefaults(defaults);
  Settings loaded = defaults;
  LoadSettings(loaded, path.c_str());
  char stored[kSettingTextMax + 1];
  ReadProfileString(row.section, row.key, kMissingValue, stored, sizeof stored, path.c_str());
  if (std::strcmp(stored, kMissingValue) == 0) {
    if (FormatSettingValue(loaded, row) != FormatSettingValue(defaults, row)) {
      return "a missing value changed " + Shown(loaded, row);
    }
  } else if (!LoadsAs(loaded, row, stored)) {
    return "the stored \"" + std::string(stored) + "\" loaded as " + Shown(loaded, row);
  }

  // Save of one key, as a settings dialog changes it, and load again: that
  // key reads back as written and nothing else changes. A text ends at a
  // line break (and the carriage returns before it) in the file; "Err!" is
  // the mark of a missing value.
  Settings changed = loaded;
  SetSettingValue(changed, row, text.c_str());
  std::string value = FormatSettingValue(changed, row);
  if (!WriteProfileString(row.section, row.key, value.c_str(), path.c_str())) {
    return "writing " + Shown(changed, row) + " failed";
  }
  std::string after = ReadFile(path);
  std::string fault = OtherLinesKept(before, after);
  if (!fault.empty()) return fault;
  Settings expected = changed;
  size_t cut = value.find('\n');
  std::string kept = value.substr(0, cut);
  while (cut != std::string::npos && !kept.empty() && kept.back() == '\r') kept.pop_back();
  if (kept == kMissingValue) {
    SetSettingValue(expected, row, FormatSettingValue(defaults, row).c_str());
  } else {
    SetSettingValue(expected, row, kept.c_str());
  }
  // As a fresh start would load that table (the other tables, which the
  // file holds unchanged around the one new line, as they were).
  Settings reloaded = loaded;
  ResetTable(reloaded, chosen.table, defaults);
  LoadTable(reloaded, chosen.table, path.c_str());
  fault = Differences(reloaded, expected, "after saving one key");
  if (!fault.empty()) return fault;

  // A save of the whole table and a load give the same settings, and a
  // second save of the same settings leaves every line as it was (carriage
  // returns at a line's end, which reading ignores, aside).
  SaveTable(reloaded, chosen.table, path.c_str());
  std::string saved = ReadFile(path);
  Settings again = reloaded;
  ResetTable(again, chosen.table, defaults);
  LoadTable(again, chosen.table, path.c_str());
  fault = Differences(again, reloaded, "after saving the table");
  if (!fault.empty()) return fault;
  SaveTable(again, chosen.table, path.c_str());
  if (Lines(ReadFile(path)) != Lines(saved)) {
    return "saving the same settings again changed the file";
  }
  return "";
}

}  // namespace quilmo::fuzz
