// The page's settings form: the settings as the window program starts them
// from a settings file (and as an import takes them), saved, set one by one
// as --set sets them, and described to the worker one by one with the
// labels and texts the form shows.
#include <emscripten.h>
#include <sys/stat.h>

#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "platform/profile.h"
#include "settings/setting_input.h"
#include "settings/settings_table.h"
#include "settings/settings_vars.h"
#include "text/json_writer.h"
#include "web/c_api.h"
#include "web/page_state.h"

// What the worker receives, one call per setting: a JSON object (PageSetting;
// web/worker.js sets Module.quilmoSetting).
// clang-format off
EM_JS(void, SendSetting, (const char* json), {
  Module.quilmoSetting(JSON.parse(UTF8ToString(json)));
});
// clang-format on

namespace quilmo {
namespace {

// A line for each value of the last settings file read that a --set would
// refuse, each after a line break.
std::string g_oddValues;
// What quilmo_start gives beside a ProfileState: the file was not taken for
// want of memory.
constexpr int kStartOutOfMemory = -1;
// ... an imported file was read and holds no setting of the dialogs.
constexpr int kStartNoSettings = -2;
// The labels of the settings the last start read, when it read only some
// of them; empty when it read every one (or none).
std::string g_readLabels;
// The three dialogs the page shows, each by the name of its box on the page
// (the fieldset "dialog-NAME" of web/index.html), and their tables.
struct PageDialog {
  const char* name;
  SettingsTable table;
};
const PageDialog kDialogs[] = {
    {"output", OutputTable}, {"conversion", ConversionTable}, {"volume", VolumeTable}};

// A row's kind as the page names it.
const char* KindName(SettingKind kind) {
  switch (kind) {
    case SettingKind::Integer:
      return "integer";
    case SettingKind::Text:
      return "text";
    case SettingKind::Check:
      return "check";
    case SettingKind::End:
      break;
  }
  return "";
}

// The page's text of the catalogue named name, or null.
const char* PageText(const std::string& name) {
  for (size_t i = 0; i < static_cast<size_t>(MsgId::kCount); ++i) {
    if (name == MessageName(static_cast<MsgId>(i))) return Text(static_cast<MsgId>(i));
  }
  return nullptr;
}

// A setting as the form calls it (web/page.js gives the form the same
// words): the page's label for it, a channel's row by its group and number.
std::string Label(const SettingRow& row) {
  const std::string key = row.key;
  if (row.channel != 0) {
    const std::string number = std::to_string(row.channel);
    if (std::strcmp(row.section, "ChgSet") == 0) {
      return std::string(Text(MsgId::WebLabelChannels)) + ": " + number;
    }
    // A channel's volume in per cent beside its check box.
    return Say(MsgId::WebChannel, number.c_str()) +
           (row.kind == SettingKind::Integer ? " %" : "");
  }
  if (key == "CH_VM") return std::string(Text(MsgId::WebLabelCH_FM)) + " %";
  if (const char* text = PageText("WebLabel" + key)) {
    // The order's buttons under their group's name.
    if (key.compare(0, 4, "Sort") == 0) return std::string(Text(MsgId::WebLabelSort)) + ": " + text;
    return text;
  }
  return SettingLabel(row);
}

// A setting as the form shows it, handed to the worker by name: its dialog
// (PageDialog's name), where the settings file keeps it, its
// kind, label, range, unit, what it does and takes, its value now, the value
// a start without a settings file gives it, and the values its dialog's list
// offers beside free text.
struct PageSetting {
  std::string dialog;
  std::string section;
  std::string key;
  std::string kind;
  std::string label;
  int32_t min = 0;
  int32_t max = 0;
  std::string unit;
  std::string what;
  std::string takes;
  std::string value;
  std::string initial;
  std::vector<std::string> choices;
};

// The setting as the JSON object the worker reads, one member a field.
std::string SettingJson(const PageSetting& s) {
  JsonWriter json;
  json.BeginObject();
  json.Key("dialog").String(s.dialog);
  json.Key("section").String(s.section);
  json.Key("key").String(s.key);
  json.Key("kind").String(s.kind);
  json.Key("label").String(s.label);
  json.Key("min").Int(s.min);
  json.Key("max").Int(s.max);
  json.Key("unit").String(s.unit);
  json.Key("what").String(s.what);
  json.Key("takes").String(s.takes);
  json.Key("value").String(s.value);
  json.Key("initial").String(s.initial);
  json.Key("choices").BeginArray();
  for (const std::string& choice : s.choices) json.String(choice);
  json.EndArray();
  json.EndObject();
  json.Finish();
  return json.Text();
}

}  // namespace
}  // namespace quilmo

using namespace quilmo;

extern "C" {

// The settings as the window program starts: defaults, the settings file at
// iniPath ("" for none) read as it reads it, the four forced values. The
// result is a ProfileState (0 read, 1 missing, 2 unreadable, 3 UTF-16), or
// kStartOutOfMemory. A start is whole or not at all: the file is read into
// settings of their own, which replace the page's only once the reading
// ended, so that memory that runs out on the way leaves them as they were.
// An import (importing 1) changes nothing unless the file was read and
// holds at least one setting of the three dialogs: kStartNoSettings when
// it was read and holds none.
int quilmo_start(const char* iniPath, int importing) {
  // Emscripten's process starts with the umask 0777, which would leave
  // every file written here without rights to read it back.
  ::umask(022);
  try {
    Settings fresh;
    std::string odd;
    const ProfileState state =
        InitSettingsFrom(fresh, iniPath, [&](const SettingRow& row, const char* text) {
          odd += "\n" + OddValueText(fresh, row, text);
        });
    std::vector<const SettingRow*> read;
    int rows = 0;
    if (state == ProfileState::Read) {
      const ProfileReading file(iniPath);
      for (const PageDialog& dialog : kDialogs) {
        for (const SettingRow* row = dialog.table; row->kind != SettingKind::End; ++row) {
          char value[kSettingTextMax + 1];
          ++rows;
          if (StoredValue(file, *row, value) != nullptr) read.push_back(row);
        }
      }
    }
    if (importing != 0) {
      if (state != ProfileState::Read) return static_cast<int>(state);
      if (read.empty()) return kStartNoSettings;
    }
    PageSettings() = fresh;
    g_oddValues.swap(odd);
    g_readLabels.clear();
    if (static_cast<int>(read.size()) < rows) {
      for (const SettingRow* row : read) {
        if (!g_readLabels.empty()) g_readLabels += Text(MsgId::WebListSeparator);
        g_readLabels += Label(*row);
      }
    }
    return static_cast<int>(state);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  g_oddValues.clear();
  g_readLabels.clear();
  return kStartOutOfMemory;
}

// Every setting into a fresh settings file at iniPath, as the window
// program's exit command stores them. 1 when written.
int quilmo_save(const char* iniPath) {
  try {
    return SaveSettings(PageSettings(), iniPath) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;  // the file stays as it was
  }
}

// One "SECTION.KEY=VALUE", checked and applied as --set does: "" when
// taken, else the reason (the settings then stay as they were).
const char* quilmo_set(const char* assignment) {
  std::string refusal;
  ApplySet(PageSettings(), assignment, refusal);
  return HandBack(refusal);
}

// Every setting of the three dialogs, in table order, through SendSetting
// as a PageSetting.
void quilmo_describe() {
  Settings initial;
  SetDefaults(initial);
  ForceStartupValues(initial);
  for (const PageDialog& dialog : kDialogs) {
    for (const SettingRow* row = dialog.table; row->kind != SettingKind::End; ++row) {
      PageSetting setting;
      setting.dialog = dialog.name;
      setting.section = row->section;
      setting.key = row->key;
      setting.kind = KindName(row->kind);
      setting.label = Label(*row);
      setting.min = row->min;
      setting.max = row->max;
      setting.unit = row->unit;
      setting.what = SettingWhat(*row);
      setting.takes = Takes(*row);
      setting.value = FormatSettingValue(PageSettings(), *row);
      setting.initial = FormatSettingValue(initial, *row);
      // The values a list offers beside free text: SecName's extensions.
      if ((row->flags & kSettingExtension) != 0) {
        setting.choices.assign(std::begin(kSecNameChoices), std::end(kSecNameChoices));
      }
      SendSetting(SettingJson(setting).c_str());
    }
  }
}

// What the last start, from an imported settings file (its state as
// quilmo_start gave it, its name as the user has it), tells the user: as
// the command line says it, with a line for each hand-edited value, the
// settings it read when it held only some, and that nothing changed when
// it was not taken.
const char* quilmo_import_note(int state, const char* name) {
  if (state == kStartOutOfMemory) return HandBack(std::string(name) + ": " + Say(MsgId::NoMemory));
  if (state == kStartNoSettings) return HandBack(Say(MsgId::WebImportNone, name));
  std::string note;
  switch (static_cast<ProfileState>(state)) {
    case ProfileState::Read:
      note = Say(MsgId::WebImported, name);
      if (!g_readLabels.empty()) note += "\n" + Say(MsgId::WebImportedSome, g_readLabels.c_str());
      return HandBack(note + g_oddValues);
    case ProfileState::Utf16:
      note = std::string(name) + ": " + Say(MsgId::IniUtf16);
      break;
    default:
      note = std::string(name) + ": " + Say(MsgId::IniCannotRead);
      break;
  }
  return HandBack(note + "\n" + Say(MsgId::WebImportUnchanged));
}

}  // extern "C"
