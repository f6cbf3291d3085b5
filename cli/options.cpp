#include "cli/options.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include <sys/stat.h>

#include "cli/say.h"
#include "cli/output.h"
#include "platform/console.h"
#include "platform/profile.h"
#include "settings/settings_table.h"

namespace quilmo {
namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

template <typename F>
void ForEachRow(F f) {
  for (SettingsTable table : kAllTables) {
    for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) f(*row);
  }
}

// The settings nearest to what was written: the same key in another
// section first, then the keys fewest edits away (a section's whole list
// when none is near).
std::string Nearest(const std::string& section, const std::string& key) {
  struct Candidate {
    size_t score;
    std::string name;
  };
  std::vector<Candidate> candidates;
  ForEachRow([&](const SettingRow& row) {
    size_t score = Distance(key, row.key) * 2 + (SameNoCase(section, row.section) ? 0 : 1);
    candidates.push_back({score, std::string(row.section) + "." + row.key});
  });
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
  const size_t limit = 2 * std::max<size_t>(2, key.size() / 3) + 1;
  std::string out;
  int shown = 0;
  for (const Candidate& c : candidates) {
    if (c.score > limit || shown == 3) break;
    out += (shown++ ? ", " : "") + c.name;
  }
  if (!out.empty()) return out;
  // Nothing near: the keys of the section when it is one, else the sections.
  ForEachRow([&](const SettingRow& row) {
    if (SameNoCase(section, row.section)) out += (out.empty() ? "" : ", ") + std::string(row.key);
  });
  return out.empty() ? "OutSet, ChgSet, VolSet, MainSet" : out;
}

// For a section that is none: the settings of that key in every section,
// else the sections nearest by spelling.
std::string NearestSection(const std::string& section, const std::string& key) {
  std::string out;
  ForEachRow([&](const SettingRow& row) {
    if (SameNoCase(key, row.key))
      out += (out.empty() ? "" : ", ") + std::string(row.section) + "." + row.key;
  });
  if (!out.empty()) return out;
  size_t best = SIZE_MAX;
  for (const char* s : {"OutSet", "ChgSet", "VolSet", "MainSet"})
    best = std::min(best, Distance(section, s));
  for (const char* s : {"OutSet", "ChgSet", "VolSet", "MainSet"}) {
    if (Distance(section, s) == best) out += (out.empty() ? "" : ", ") + std::string(s);
  }
  return out;
}

bool SectionExists(const std::string& section) {
  bool found = false;
  ForEachRow([&](const SettingRow& row) { found = found || SameNoCase(section, row.section); });
  return found;
}

// Only decimal digits with one sign in front: "40", "-5", "+3".
bool ReadNumber(const std::string& text, long long& value) {
  size_t i = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size() || text.size() - i > 12) return false;
  for (size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return false;
  }
  value = std::stoll(text);
  return true;
}

bool Refuse(std::string& error, const std::string& text) {
  error = text;
  return false;
}

}  // namespace

// Edits (insert, delete, change a letter) from a to b, letter case aside.
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      row[j] = std::min(
          {row[j] + 1, row[j - 1] + 1, diagonal + (Fold(a[i - 1]) == Fold(b[j - 1]) ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

std::string Takes(const SettingRow& row) {
  const SettingInfo& info = DescribeSetting(row);
  switch (row.kind) {
    case SettingKind::Check:
      return "CHECKED | UNCHECKED";
    case SettingKind::Text:
      if (row.offset == offsetof(Settings, TopName)) {
        return Say(MsgId::TakesTopName);
      }
      return Say(MsgId::TakesText, static_cast<int>(info.max));
    case SettingKind::Integer:
      if (info.min == INT32_MIN && info.max == INT32_MAX) {
        return Say(MsgId::TakesInteger32);
      }
      return std::to_string(info.min) + ".." + std::to_string(info.max) +
             (info.unit[0] != '\0' ? std::string(" ") + info.unit : std::string());
    case SettingKind::End:
      break;
  }
  return std::string();
}

bool ApplySet(Settings& settings, const std::string& set, std::string& error) {
  const size_t eq = set.find('=');
  const size_t dot = set.find('.');
  if (eq == std::string::npos || dot == std::string::npos || dot > eq) {
    return Refuse(error, Say(MsgId::SetSyntax, set.c_str()));
  }
  const std::string section = set.substr(0, dot);
  const std::string key = set.substr(dot + 1, eq - dot - 1);
  const std::string value = set.substr(eq + 1);
  const std::string name = section + "." + key;
  const SettingRow* row = FindSetting(section.c_str(), key.c_str());
  if (row == nullptr) {
    if (!SectionExists(section)) {
      return Refuse(error, Say(MsgId::NoSection, section.c_str(),
                               NearestSection(section, key).c_str()));
    }
    return Refuse(error, Say(MsgId::NoSetting, name.c_str(), Nearest(section, key).c_str()));
  }
  const std::string full = std::string(row->section) + "." + row->key;
  const SettingInfo& info = DescribeSetting(*row);
  switch (row->kind) {
    case SettingKind::Check: {
      int32_t on;
      if (SameNoCase(value, "CHECKED")) {
        on = 1;
      } else if (SameNoCase(value, "UNCHECKED")) {
        on = 0;
      } else {
        return Refuse(error, Say(MsgId::SetCheckBox, full.c_str(), value.c_str()));
      }
      // The three sort orders are one group of radio buttons in the dialog:
      // choosing one clears the others.
      if (on && (row->key == std::string("SortNul") || row->key == std::string("SortUp") ||
                 row->key == std::string("SortDwn"))) {
        settings.SortNul = settings.SortUp = settings.SortDwn = 0;
      }
      IntegerOf(settings, *row) = on;
      return true;
    }
    case SettingKind::Integer: {
      long long number = 0;
      if (!ReadNumber(value, number)) {
        return Refuse(error,
                      Say(MsgId::SetNumber, full.c_str(), Takes(*row).c_str(), value.c_str()));
      }
      if (number < info.min || number > info.max) {
        return Refuse(error,
                      Say(MsgId::SetRange, full.c_str(), Takes(*row).c_str(), value.c_str()));
      }
      IntegerOf(settings, *row) = static_cast<int32_t>(number);
      return true;
    }
    case SettingKind::Text: {
      std::string text = value;
      // The output dialog puts the dot of an extension in front.
      if (row->offset == offsetof(Settings, SecName) && !text.empty() && text[0] != '.') {
        text = "." + text;
      }
      if (text.size() > kSettingTextMax) {
        return Refuse(error, Say(MsgId::SetTextLong, full.c_str(), text.c_str(), text.size()));
      }
      if (row->offset == offsetof(Settings, TopName) && !TopNameAccepted(text.c_str())) {
        return Refuse(error, Say(MsgId::SetTopName, full.c_str(), Text(MsgId::TopNameRule),
                                 text.c_str()));
      }
      char* field = TextOf(settings, *row);
      std::memcpy(field, text.data(), text.size());
      field[text.size()] = '\0';
      return true;
    }
    case SettingKind::End:
      break;
  }
  return Refuse(error, Say(MsgId::NoSetting, name.c_str(), ""));
}

bool BuildSettings(const CliOptions& options, Settings& settings, std::string& iniPath,
                   std::string& error, ProfileLock* lock) {
  // The settings file's path, never cut to fit: a path longer than the
  // program's 259 bytes would name another file.
  char path[kPathSize] = {};
  if (options.iniPath.empty()) {
    char dir[kPathSize] = {};
    if (!CurrentDirectory(dir, sizeof dir)) {
      std::vector<char> longer(1 << 16);
      error = CurrentDirectory(longer.data(), static_cast<uint32_t>(longer.size()))
                  ? Say(MsgId::CwdTooLong, kPathSize - 1)
                  : Say(MsgId::CwdMissing);
      return false;
    }
    int n = std::snprintf(path, sizeof path, "%s%cquilmo.ini", dir, kPathSeparator);
    if (n < 0 || n >= kPathSize) {
      error = Say(MsgId::CwdTooLong, kPathSize - 1);
      return false;
    }
  } else if (options.iniPath.size() >= static_cast<size_t>(kPathSize) ||
             options.iniPath.find('\0') != std::string::npos) {
    error = Say(MsgId::IniTooLong, kPathSize - 1);
    return false;
  } else {
    struct stat info;
    if (::stat(options.iniPath.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        error = options.iniPath + ": " + Say(MsgId::IniUnreadable) + ": " + Reason(errno);
        return false;
      }
      SayWarning(options.iniPath + ": " + Say(MsgId::IniNotFound));
    } else if (S_ISDIR(info.st_mode)) {
      error = options.iniPath + ": " + Say(MsgId::IniDirectory);
      return false;
    }
    std::snprintf(path, sizeof path, "%s", options.iniPath.c_str());
  }
  iniPath = path;
  if (lock != nullptr) lock->Lock(path);
  SettingsFileState state = InitSettingsFrom(settings, path);
  if (state == SettingsFileState::Utf16) {
    SayWarning(iniPath + ": " + Say(MsgId::IniUtf16));
  } else if (state == SettingsFileState::Unreadable) {
    SayWarning(iniPath + ": " + Say(MsgId::IniCannotRead));
  }
  for (const std::string& set : options.sets) {
    if (!ApplySet(settings, set, error)) return false;
  }
  return true;
}

ConsolePrompt::ConsolePrompt(Answer answer)
    : answer_(answer), emit_([](const std::string& line) { PrintErr(line + "\n"); }) {}

void ConsolePrompt::ShowMessage(const Message& message) { emit_(Line(message)); }

bool ConsolePrompt::AskYesNo(const Message& message) {
  // --yes replaces without a word, as cp -f does; --no keeps the output,
  // which is no failure.
  if (answer_ != Answer::Ask) {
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
    PrintErr("\n");
    skipped_ = true;
    return false;
  }
  const bool yes = reply == "y" || reply == "Y" || reply == "yes" || reply == "Yes";
  skipped_ = !yes;
  return yes;
}

}  // namespace quilmo
