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
#include "engine/engine.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/profile.h"
#include "platform/settings_place.h"
#include "settings/setting_rules.h"
#include "settings/settings_table.h"
#include "text/nearest.h"

namespace quilmo {
namespace {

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
    size_t score = Distance(key, row.key) * 2 + (EqualNoCase(section, row.section) ? 0 : 1);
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
    if (EqualNoCase(section, row.section)) out += (out.empty() ? "" : ", ") + std::string(row.key);
  });
  return out.empty() ? "OutSet, ChgSet, VolSet, MainSet" : out;
}

// For a section that is none: the settings of that key in every section,
// else the sections nearest by spelling.
std::string NearestSection(const std::string& section, const std::string& key) {
  std::string out;
  ForEachRow([&](const SettingRow& row) {
    if (EqualNoCase(key, row.key))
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
  ForEachRow([&](const SettingRow& row) { found = found || EqualNoCase(section, row.section); });
  return found;
}

bool Refuse(std::string& error, const std::string& text) {
  error = text;
  return false;
}

}  // namespace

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

bool ApplySet(Settings& settings, const std::string& set, std::string& error,
              const SettingRow** named) {
  const size_t eq = set.find('=');
  if (eq == std::string::npos) {
    return Refuse(error, Say(MsgId::SetSyntax, set.c_str()));
  }
  // The section may go unsaid for a key that stands in one section only.
  const size_t dot = set.find('.');
  const bool sectioned = dot != std::string::npos && dot < eq;
  const std::string section = sectioned ? set.substr(0, dot) : std::string();
  const std::string key = sectioned ? set.substr(dot + 1, eq - dot - 1) : set.substr(0, eq);
  const std::string value = set.substr(eq + 1);
  const std::string name = sectioned ? section + "." + key : key;
  std::string rows;
  const SettingRow* row =
      sectioned ? FindSetting(section.c_str(), key.c_str()) : FindSettingByKey(key, rows);
  if (row == nullptr) {
    if (!sectioned && !rows.empty()) {
      return Refuse(error, Say(MsgId::SetKeyInSections, key.c_str(), rows.c_str()));
    }
    if (sectioned && !SectionExists(section)) {
      return Refuse(error, Say(MsgId::NoSection, section.c_str(),
                               NearestSection(section, key).c_str()));
    }
    return Refuse(error, Say(MsgId::NoSetting, name.c_str(), Nearest(section, key).c_str()));
  }
  const std::string full = std::string(row->section) + "." + row->key;
  const CheckedValue checked = CheckSettingValue(*row, value);
  switch (checked.fault) {
    case ValueFault::None:
      StoreSettingValue(settings, *row, checked);
      if (named != nullptr) *named = row;
      return true;
    case ValueFault::NotCheckBox:
      return Refuse(error, Say(MsgId::SetCheckBox, full.c_str(), value.c_str()));
    case ValueFault::NotNumber:
      return Refuse(error,
                    Say(MsgId::SetNumber, full.c_str(), Takes(*row).c_str(), value.c_str()));
    case ValueFault::OutOfRange:
      return Refuse(error,
                    Say(MsgId::SetRange, full.c_str(), Takes(*row).c_str(), value.c_str()));
    case ValueFault::TooLong:
      return Refuse(error, Say(MsgId::SetTextLong, full.c_str(), checked.text.c_str(),
                               checked.text.size()));
    case ValueFault::TopNameShape:
      return Refuse(error, Say(MsgId::SetTopName, full.c_str(), Text(MsgId::TopNameShape),
                               checked.text.c_str()));
  }
  return Refuse(error, Say(MsgId::NoSetting, name.c_str(), ""));
}

bool ApplyChannels(Settings& settings, const std::string& list, std::string& error) {
  bool on[kChannelCount];
  if (!ReadChannelList(list, on)) {
    return Refuse(error, Say(MsgId::ChannelsTakes, list.c_str()));
  }
  for (int n = 0; n < kChannelCount; ++n) settings.ChgSetCH[n] = on[n] ? 1 : 0;
  return true;
}

void SayWaitingForLock() {
  static bool said = false;
  if (said) return;
  said = true;
  SayWarning(Say(MsgId::LockWaiting));
}

static_assert(kLongestSettingsPath == kPathSize - 1, "one longest settings path");

bool FindSettingsFile(const CliOptions& options, SettingsPlace& place, std::string& error) {
  // The settings file's path, never cut to fit: a path longer than the
  // program's 259 bytes would name another file.
  if (!options.iniPath.empty()) {
    place.path = options.iniPath;
    place.source = SettingsSource::Option;
    if (place.path.size() >= static_cast<size_t>(kPathSize) ||
        place.path.find('\0') != std::string::npos) {
      error = Say(MsgId::IniTooLong, kPathSize - 1);
      return false;
    }
    return true;
  }
  switch (DefaultSettingsPlace(place)) {
    case PlaceFault::None:
      return true;
    case PlaceFault::TooLong:
      error = place.source == SettingsSource::CurrentDirectory
                  ? Say(MsgId::CwdTooLong, kPathSize - 1)
                  : place.path + ": " + Say(MsgId::SettingsPathTooLong, kPathSize - 1);
      return false;
    case PlaceFault::NoHome:
      error = Say(MsgId::NoHome);
      return false;
  }
  return false;
}

// What the conversion takes of a number the settings file holds: its
// masks wrap a value out of range. False for a value it takes as read.
bool ConversionValue(const Settings& settings, const SettingRow& row, int32_t& value) {
  const ConversionParams p = TakeSnapshot(settings);
  const std::string key = row.key;
  if (key == "Dif_tt") {
    value = p.sameWindowMs;
  } else if (key == "Dif_del") {
    value = p.earlyOffMs;
  } else if (key == "Dif_max") {
    value = p.maxNoteMs;
  } else if (key == "Dif_min") {
    value = p.minNoteMs;
  } else if (key == "EndTime") {
    value = p.endTimeMs;
  } else if (key == "Dif_vol") {
    value = p.initialVolume;
  } else if (key == "Dif_ch") {
    value = p.outputChannel + 1;
  } else {
    return false;
  }
  return true;
}

std::string OddValueText(const Settings& settings, const SettingRow& row, const char* text) {
  const std::string name = std::string(row.section) + "." + row.key + "=" + text;
  std::string used = FormatSettingValue(settings, row);
  int32_t converted = 0;
  if (row.kind == SettingKind::Integer && ConversionValue(settings, row, converted) &&
      std::to_string(converted) != used) {
    used = Say(MsgId::OddWrapped, used.c_str(), static_cast<long long>(converted));
  }
  switch (StoredValueFault(row, text)) {
    case ValueFault::NotCheckBox:
      return Say(MsgId::OddCheckBox, name.c_str(), used.c_str());
    case ValueFault::NotNumber:
      return Say(MsgId::OddNumber, name.c_str(), Takes(row).c_str(), used.c_str());
    default:
      return Say(MsgId::OddRange, name.c_str(), Takes(row).c_str(), used.c_str());
  }
}

bool BuildSettings(const CliOptions& options, Settings& settings, std::string& iniPath,
                   std::string& error, ProfileLock* lock, int* folderError,
                   Settings* held) {
  SettingsPlace place;
  if (!FindSettingsFile(options, place, error)) return false;
  iniPath = place.path;
  if (place.source == SettingsSource::Option || place.source == SettingsSource::Environment) {
    struct stat info;
    if (::stat(iniPath.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        error = iniPath + ": " + Say(MsgId::IniUnreadable) + ": " + SystemReason(errno);
        return false;
      }
      SayWarning(iniPath + ": " + Say(MsgId::IniNotFound));
    } else if (S_ISDIR(info.st_mode)) {
      error = iniPath + ": " + Say(MsgId::IniDirectory);
      return false;
    }
  }
  if (lock != nullptr) {
    // A run that saves into the folder of the user's settings makes it.
    errno = 0;
    const bool made = MakeSettingsFolder(place);
    if (folderError != nullptr) *folderError = made ? 0 : errno != 0 ? errno : ENOTDIR;
    if (!lock->Lock(iniPath.c_str(), SayWaitingForLock)) {
      error = iniPath + ": " + Say(MsgId::LockFailed) + ": " + lock->Reason();
      return false;
    }
  }
  // A value edited by hand that a --set would refuse is read as the
  // Windows program reads it, and said once.
  OddValueNote odd = [&](const SettingRow& row, const char* text) {
    if (CurrentLoudness() == Loudness::Quiet) return;
    SayLine(iniPath + ": " + OddValueText(settings, row, text));
  };
  // The start-up of InitSettingsFrom, with the file's own values kept
  // aside: a forced value the file leaves out counts as none it holds.
  SetDefaults(settings);
  ForceStartupValues(settings);
  ProfileState state = LoadSettings(settings, iniPath.c_str(), odd);
  const Settings fileValues = settings;
  ForceStartupValues(settings);
  if (state == ProfileState::Utf16) {
    SayWarning(iniPath + ": " + Say(MsgId::IniUtf16));
  } else if (state == ProfileState::Unreadable) {
    SayWarning(iniPath + ": " + Say(MsgId::IniCannotRead));
  } else if (state == ProfileState::TooLarge) {
    SayWarning(iniPath + ": " + Say(MsgId::IniTooLarge, kProfileSizeLimitMiB));
  }
  // --channels first, so that a --set of a channel's check box may follow it.
  for (const std::string& list : options.channels) {
    if (!ApplyChannels(settings, list, error)) return false;
  }
  for (const std::string& set : options.sets) {
    if (!ApplySet(settings, set, error)) return false;
  }
  if (held != nullptr) *held = fileValues;
  if (!options.save) SayHeldOverrides(fileValues, settings, iniPath);
  return true;
}

void SayHeldOverrides(const Settings& held, const Settings& run, const std::string& iniPath) {
  if (held.ChgSetCH[9] != 0 && run.ChgSetCH[9] == 0) {
    SayWarning(iniPath + ": " + Say(MsgId::HeldChannel10));
  }
  const char* sort = held.SortDwn != 0   ? "OutSet.SortDwn"
                     : held.SortNul != 0 ? "OutSet.SortNul"
                                         : nullptr;
  const int32_t inRun = held.SortDwn != 0 ? run.SortDwn : run.SortNul;
  if (sort != nullptr && inRun == 0) {
    SayWarning(iniPath + ": " + Say(MsgId::HeldSortOrder, sort, sort));
  }
}

bool LockAndReread(const CliOptions& options, Settings& settings, const std::string& iniPath,
                   std::string& error, ProfileLock& lock, int* folderError) {
  SettingsPlace place;
  if (!FindSettingsFile(options, place, error)) return false;
  errno = 0;
  const bool made = MakeSettingsFolder(place);
  if (folderError != nullptr) *folderError = made ? 0 : errno != 0 ? errno : ENOTDIR;
  if (!lock.Lock(iniPath.c_str(), SayWaitingForLock)) {
    error = iniPath + ": " + Say(MsgId::LockFailed) + ": " + lock.Reason();
    return false;
  }
  Settings fresh;
  InitSettingsFrom(fresh, iniPath.c_str());
  for (const std::string& list : options.channels) {
    if (!ApplyChannels(fresh, list, error)) return false;
  }
  for (const std::string& set : options.sets) {
    if (!ApplySet(fresh, set, error)) return false;
  }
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
