/*
 * Turns settings as a user gives them (section.key=value texts, channel lists, a settings file)
 * into a Settings value and the messages about it, led by the rows of the setting tables.
 * FindSettingsPlace settles which file is meant, CheckNamedSettingsFile looks at one the user
 * named, and BuildRunSettings lays defaults, forced values, the file and the user's input over
 * each other in that order, keeping the file's own values apart in built.held. HeldOverrides and
 * ChangedSettings then compare such held values with the run's or the saved ones. Functions that
 * can refuse return false with the reason in error.
 */
#include "settings/setting_input.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "messages/messages.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/settings_place.h"
#include "settings/setting_rules.h"
#include "text/nearest.h"

namespace quilmo {
namespace {

// A table has no length of its own: a row of kind End closes it, and without that row the walk
// would run past the array. The End row itself is never handed to f.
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
    // Doubling the distance leaves the low bit for the section, so spelling counts first and the
    // section only breaks ties: one edit away in another section scores 3, two edits away in the
    // same section 4.
    size_t score = Distance(key, row.key) * 2 + (EqualNoCase(section, row.section) ? 0 : 1);
    candidates.push_back({score, std::string(row.section) + "." + row.key});
  });
  // Stable, so that candidates of equal score stay in the order of the tables.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
  // The limit is an edit distance on the same doubled scale, and the 1 added lets in other
  // sections at that distance. A key of 7 letters allows 2 edits (limit 5), one of 9 letters 3
  // edits (limit 7).
  const size_t limit = 2 * std::max<size_t>(2, key.size() / 3) + 1;
  std::string out;
  int shown = 0;
  for (const Candidate& c : candidates) {
    // The candidates are sorted, so the first one over the limit ends the search.
    if (c.score > limit || shown == 3) break;
    out += (shown++ ? ", " : "") + c.name;
  }
  if (!out.empty()) return out;
  // Nothing near: the keys of the section when it is one, else the sections.
  ForEachRow([&](const SettingRow& row) {
    // The row's own spelling is listed, whatever case the section was typed in.
    if (EqualNoCase(section, row.section)) out += (out.empty() ? "" : ", ") + std::string(row.key);
  });
  if (!out.empty()) return out;
  for (const std::string& s : SettingSections()) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// For a section that is none: the settings of that key in every section,
// else the sections nearest by spelling.
std::string NearestSection(const std::string& section, const std::string& key) {
  std::string out;
  ForEachRow([&](const SettingRow& row) {
    // Only the same key counts here, apart from case; a misspelt key falls through to the sections
    // below.
    if (EqualNoCase(key, row.key))
      out += (out.empty() ? "" : ", ") + std::string(row.section) + "." + row.key;
  });
  if (!out.empty()) return out;
  const std::vector<std::string> sections = SettingSections();
  // One pass finds the smallest distance and a second lists every section at it, so ties are all
  // named. There is no limit as in Nearest: even a name far from all of them gets an answer.
  size_t best = SIZE_MAX;
  for (const std::string& s : sections) best = std::min(best, Distance(section, s));
  for (const std::string& s : sections) {
    if (Distance(section, s) == best) out += (out.empty() ? "" : ", ") + s;
  }
  return out;
}

// A section exists only through the rows that name it.
bool SectionExists(const std::string& section) {
  bool found = false;
  ForEachRow([&](const SettingRow& row) { found = found || EqualNoCase(section, row.section); });
  return found;
}

// Returns false so that a caller can set the reason and leave in one statement.
bool Refuse(std::string& error, const std::string& text) {
  error = text;
  return false;
}

}  // namespace

std::string Takes(const SettingRow& row) {
  switch (row.kind) {
    case SettingKind::Check:
      return "CHECKED | UNCHECKED";
    case SettingKind::Text:
      if ((row.flags & kSettingTopName) != 0) return Say(MsgId::TakesTopName);
      return Say(MsgId::TakesText, static_cast<int>(row.max));
    case SettingKind::Integer:
      // A row with the full 32-bit range sets no real limit, so it gets a message of its own
      // instead of the two numbers.
      if (row.min == INT32_MIN && row.max == INT32_MAX) {
        return Say(MsgId::TakesInteger32);
      }
      // The unit must point to a text, an empty one for a number without a unit, since its first
      // character is read.
      return std::to_string(row.min) + ".." + std::to_string(row.max) +
             (row.unit[0] != '\0' ? std::string(" ") + row.unit : std::string());
    case SettingKind::End:
      break;
  }
  return std::string();
}

// On a refusal settings and named stay untouched; on success named, when given, points to the
// table's own row, which ChangedSettings later compares by address.
bool ApplySet(Settings& settings, const std::string& set, std::string& error,
              const SettingRow** named) {
  // The first equals sign splits the text, so the value may hold more of them.
  const size_t eq = set.find('=');
  if (eq == std::string::npos) {
    return Refuse(error, Say(MsgId::SetSyntax, set.c_str()));
  }
  // The section may go unsaid for a key that stands in one section only.
  const size_t dot = set.find('.');
  // A dot counts only before the equals sign; one in the value, as in Key=a.b, separates no
  // section. OutSet.SortDwn=1 has its dot at 6 and its equals sign at 14, which gives the section
  // OutSet, the 7 letters SortDwn and the value 1.
  const bool sectioned = dot != std::string::npos && dot < eq;
  const std::string section = sectioned ? set.substr(0, dot) : std::string();
  const std::string key = sectioned ? set.substr(dot + 1, eq - dot - 1) : set.substr(0, eq);
  const std::string value = set.substr(eq + 1);
  const std::string name = sectioned ? section + "." + key : key;
  std::string rows;
  const SettingRow* row =
      sectioned ? FindSetting(section.c_str(), key.c_str()) : FindSettingByKey(key, rows);
  if (row == nullptr) {
    // A key without a section can fail because several sections have it; rows then lists them, and
    // the user must choose.
    if (!sectioned && !rows.empty()) {
      return Refuse(error, Say(MsgId::SetKeyInSections, key.c_str(), rows.c_str()));
    }
    if (sectioned && !SectionExists(section)) {
      return Refuse(error,
                    Say(MsgId::NoSection, section.c_str(), NearestSection(section, key).c_str()));
    }
    return Refuse(error, Say(MsgId::NoSetting, name.c_str(), Nearest(section, key).c_str()));
  }
  // From here on messages use the table's spelling of the name, not the typed one.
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
      return Refuse(error, Say(MsgId::SetNumber, full.c_str(), Takes(*row).c_str(), value.c_str()));
    case ValueFault::OutOfRange:
      return Refuse(error, Say(MsgId::SetRange, full.c_str(), Takes(*row).c_str(), value.c_str()));
    case ValueFault::TooLong:
      return Refuse(error, Say(MsgId::SetTextLong, full.c_str(), static_cast<int>(kSettingTextMax),
                               checked.text.c_str(), checked.text.size()));
    case ValueFault::TopNameShape:
      return Refuse(error, Say(MsgId::SetTopName, full.c_str(), Text(MsgId::TopNameShape),
                               checked.text.c_str()));
  }
  // Every case above returns, so this is reached only by a fault without a case, and nothing has
  // been stored then.
  return Refuse(error, Say(MsgId::NoSetting, name.c_str(), ""));
}

bool ApplyChannels(Settings& settings, const std::string& list, std::string& error) {
  // The list is read into a copy first, so a refused list changes no channel.
  bool on[kChannelCount];
  if (!ReadChannelList(list, on)) {
    return Refuse(error, Say(MsgId::ChannelsTakes, kChannelCount, list.c_str()));
  }
  // Every channel is set, on or off, so a second list replaces the first instead of adding to it.
  for (int n = 0; n < kChannelCount; ++n) settings.ChgSetCH[n] = on[n] ? 1 : 0;
  return true;
}

// What the conversion takes of a number the settings file holds: its
// masks wrap a value out of range. False for a value it takes as read.
namespace {

bool ConversionValue(const Settings& settings, const SettingRow& row, int32_t& value) {
  // The snapshot is what the conversion works with, so its numbers show any wrapping already done.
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
    // The snapshot counts the channel one lower than the setting does; without the 1 added back,
    // OddValueText would report a value read as it stands as a changed one.
    value = p.outputChannel + 1;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The row's value must already stand in settings: the text is what the file says, while the value
// reported as used is formatted from settings.
std::string OddValueText(const Settings& settings, const SettingRow& row, const char* text) {
  const std::string name = std::string(row.section) + "." + row.key + "=" + text;
  std::string used = FormatSettingValue(settings, row);
  int32_t converted = 0;
  // Compared as decimal texts; when they differ, the message names both the number read and the
  // one the conversion takes.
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

// Lists go before single sets, so a set for one channel's check box wins over a list, whatever
// order they were typed in. The first refusal stops the work, with the earlier entries already
// applied. A row may come into named more than once.
bool ApplyInput(Settings& settings, const SettingInput& input, std::string& error,
                std::vector<const SettingRow*>* named) {
  for (const std::string& list : input.channels) {
    if (!ApplyChannels(settings, list, error)) return false;
    // A list names every channel's check box: those it leaves out go off.
    for (int n = 1; named != nullptr && n <= kChannelCount; ++n) {
      // Channel numbers are padded to two digits as in the table's keys: 1 gives CH01, 10 gives
      // CH10.
      char key[8];
      std::snprintf(key, sizeof key, "CH%02d", n);
      named->push_back(FindSetting("ChgSet", key));
    }
  }
  for (const std::string& set : input.sets) {
    const SettingRow* row = nullptr;
    if (!ApplySet(settings, set, error, &row)) return false;
    if (named != nullptr) named->push_back(row);
  }
  return true;
}

bool CheckNamedSettingsFile(const SettingsPlace& place, std::string& warning, std::string& error) {
  // Only a path from the option or the environment is looked at; for a default place this returns
  // true without a word, whether or not the file is there.
  if (place.source != SettingsSource::Option && place.source != SettingsSource::Environment) {
    return true;
  }
  struct stat info;
  if (::stat(place.path.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      error = place.path + ": " + Say(MsgId::IniUnreadable) + ": " + SystemReason(errno);
      return false;
    }
    // A missing file is only a warning and the result stays true, whereas a directory or another
    // failure of stat is refused.
    warning = place.path + ": " + Say(MsgId::IniNotFound);
  } else if (S_ISDIR(info.st_mode)) {
    error = place.path + ": " + Say(MsgId::IniDirectory);
    return false;
  }
  return true;
}

bool BuildRunSettings(const std::string& iniPath, const SettingInput& input, BuiltSettings& built) {
  Settings& settings = built.run;
  // A value edited by hand that a --set would refuse is read as the
  // Windows program reads it, and said once.
  OddValueNote odd = [&](const SettingRow& row, const char* text) {
    // The lambda holds settings by reference, so the line is made from the values as they stand
    // while LoadSettings calls it.
    built.lines.push_back(iniPath + ": " + OddValueText(settings, row, text));
  };
  // The start-up of InitSettingsFrom, with the file's own values kept
  // aside: a forced value the file leaves out counts as none it holds.
  SetDefaults(settings);
  ForceStartupValues(settings);
  built.state = LoadSettings(settings, iniPath.c_str(), odd);
  // This copy must come after the load and before the second forcing: later it would hold forced
  // values in place of the file's, and HeldOverrides could not see the difference.
  built.held = settings;
  // Forced again because the file may have set these values otherwise. The user's input is applied
  // after this and can still change them.
  ForceStartupValues(settings);
  // None of these states ends the run; each adds a line, and only refused input makes the result
  // false.
  if (built.state == ProfileState::Utf16) {
    built.lines.push_back(iniPath + ": " + Say(MsgId::IniUtf16));
  } else if (built.state == ProfileState::Unreadable) {
    built.lines.push_back(iniPath + ": " + Say(MsgId::IniCannotRead));
  } else if (built.state == ProfileState::TooLarge) {
    built.lines.push_back(iniPath + ": " + Say(MsgId::IniTooLarge, kProfileSizeLimitMiB));
  }
  return ApplyInput(settings, input, built.error);
}

std::vector<std::string> HeldOverrides(const Settings& held, const Settings& run,
                                       const std::string& iniPath) {
  std::vector<std::string> lines;
  // Index 9 is channel 10, as the array counts from 0. The line is due only when the file has the
  // channel on and the run has it off.
  if (held.ChgSetCH[9] != 0 && run.ChgSetCH[9] == 0) {
    lines.push_back(iniPath + ": " + Say(MsgId::HeldChannel10));
  }
  // When the file holds both sort orders, SortDwn is the one looked at and named.
  const char* sort = held.SortDwn != 0   ? "OutSet.SortDwn"
                     : held.SortNul != 0 ? "OutSet.SortNul"
                                         : nullptr;
  // With neither order held this reads SortNul, but the null sort below keeps it from mattering.
  const int32_t inRun = held.SortDwn != 0 ? run.SortDwn : run.SortNul;
  if (sort != nullptr && inRun == 0) {
    lines.push_back(iniPath + ": " + Say(MsgId::HeldSortOrder, sort, sort));
  }
  return lines;
}

void ForEachRowBySection(const std::function<void(const SettingRow& row)>& f) {
  // Sections form the outer loop so that rows of one section come together even when they stand in
  // different tables. SettingsFileText relies on this.
  for (const std::string& section : SettingSections()) {
    for (SettingsTable table : kAllTables) {
      for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
        if (section == row->section) f(*row);
      }
    }
  }
}

std::string SettingsFileText(const Settings& settings) {
  std::string text;
  const char* section = nullptr;
  ForEachRowBySection([&](const SettingRow& row) {
    // A heading is written whenever the section changes, so rows out of their group would give a
    // section two headings. The names are compared as text, since equal names need not share an
    // address.
    if (section == nullptr || std::strcmp(section, row.section) != 0) {
      section = row.section;
      text += "[" + std::string(section) + "]\n";
    }
    text += std::string(row.key) + "=" + FormatSettingValue(settings, row) + "\n";
  });
  return text;
}

std::string DescribeSettings(const Settings& start) {
  std::string text;
  ForEachRowBySection([&](const SettingRow& row) {
    std::string label = SettingLabel(row);
    const std::string dialog = DialogLabel(row);
    // A setting without a dialog label is said to have none, and a dialog label is added in
    // brackets only when it differs from the setting's own.
    if (dialog.empty()) {
      label = Say(MsgId::DescribeNoDialog, label.c_str());
    } else if (dialog != label) {
      label += " (" + dialog + ")";
    }
    const std::string value = FormatSettingValue(start, row);
    text += std::string(row.section) + "." + row.key + "  " + label + "\n";
    text += Say(MsgId::DescribeDefault, value.empty() ? Text(MsgId::DescribeEmpty) : value.c_str(),
                Takes(row).c_str()) +
            "\n";
    text += "    " + SettingWhat(row) + "\n";
  });
  return text;
}

namespace {

// A value as a change line shows it.
std::string ShownValue(const std::string& value) {
  return value.empty() ? Text(MsgId::DescribeEmpty) : value;
}

}  // namespace

SettingChanges ChangedSettings(const Settings& held, const Settings& saved,
                               const std::vector<const SettingRow*>& named,
                               const std::function<const char*(const SettingRow& row)>& stored) {
  SettingChanges changes;
  ForEachRowBySection([&](const SettingRow& row) {
    const char* text = stored(row);
    // The file's raw text is shown as the old value when there is one; a null from stored means
    // the file lacks the key, and the held value stands in.
    const std::string before = text != nullptr ? text : FormatSettingValue(held, row);
    const std::string after = FormatSettingValue(saved, row);
    // Found by address, so named must hold pointers into the same tables, as ApplySet gives them.
    const bool isNamed = std::find(named.begin(), named.end(), &row) != named.end();
    // An unchanged value is left out unless the user named it and the file writes it differently.
    // If the file says 05 while held and saved both format as 5, the row is listed only when
    // named.
    if (FormatSettingValue(held, row) == after && !(isNamed && before != after)) return;
    changes.rows.push_back(&row);
    changes.lines += Say(MsgId::SettingChanged, (std::string(row.section) + "." + row.key).c_str(),
                         ShownValue(before).c_str(), ShownValue(after).c_str()) +
                     "\n";
  });
  return changes;
}

// kPathSize counts the closing zero byte, so the longest path is one less; the two constants must
// change together.
static_assert(kLongestSettingsPath == kPathSize - 1, "one longest settings path");

bool FindSettingsPlace(const std::string& iniOption, SettingsPlace& place, std::string& error) {
  // The settings file's path, never cut to fit: a path longer than the
  // program's 259 bytes would name another file.
  if (!iniOption.empty()) {
    place.path = iniOption;
    place.source = SettingsSource::Option;
    // A path of kPathSize - 1 bytes passes, one byte more is refused. A zero byte inside would end
    // the path early where it is used as a C string, as in stat, and name another file.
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
      // The place's source is read even after a fault, so DefaultSettingsPlace must have set it by
      // then.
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

std::string SettingsPlaceReason(const SettingsPlace& place) {
  std::string why;
  switch (place.source) {
    case SettingsSource::Option:
      why = Say(MsgId::PathByOption);
      break;
    case SettingsSource::Environment:
      why = Say(MsgId::PathByEnvironment);
      break;
    case SettingsSource::CurrentDirectory:
      why = Say(MsgId::PathInCurrentDirectory);
      break;
    case SettingsSource::ConfigHome:
      why = Say(MsgId::PathConfigHome);
      break;
    case SettingsSource::ConfigHomeDefault:
      why = Say(MsgId::PathConfigDefault);
      break;
  }
  // A file that does not exist yet keeps its reason, wrapped in a message that says so.
  if (!PathExists(place.path.c_str())) {
    why = Say(MsgId::PathNotYet, why.c_str());
  }
  return why;
}

}  // namespace quilmo
