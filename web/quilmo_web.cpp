// QUILMO in the browser: the engine, the settings and the dropped-file batch
// compiled to WebAssembly, behind a few C functions that the page's worker
// (web/worker.js) calls. Files live in the module's memory file system: the
// worker writes the dropped files into a folder of their own, the batch
// converts them there as the window program converts a drop (the same job,
// names, numbers and messages), and each output goes back to the worker as
// its file ends and is removed. Nothing here decides a rule or holds a text
// of its own: the settings rules, the lines, the report and the roll are the
// command line's.
#include <emscripten.h>
#include <emscripten/heap.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/batch_lines.h"
#include "report/report.h"
#include "settings/setting_input.h"
#include "text/json_writer.h"
#include "engine/engine.h"
#include "engine/report.h"
#include "messages/message_lines.h"
#include "messages/messages.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "settings/setting_input.h"
#include "settings/settings_table.h"
#include "settings/settings_vars.h"
#include "web/c_api.h"
#include "web/song_views.h"

// The allocator's ceiling (emscripten's dlmalloc, which has no header for it).
extern "C" size_t malloc_footprint_limit(void);
extern "C" size_t malloc_set_footprint_limit(size_t bytes);

// What the worker receives, one call per setting (a JSON object, PageSetting),
// text or file (web/worker.js sets Module.quilmoSetting, quilmoText and
// quilmoFileDone).
// clang-format off
EM_JS(void, SendSetting, (const char* json), {
  Module.quilmoSetting(JSON.parse(UTF8ToString(json)));
});
EM_JS(void, SendText, (const char* id, const char* text), {
  Module.quilmoText(UTF8ToString(id), UTF8ToString(text));
});
EM_JS(void, SendFile, (const char* input, const char* output, int converted,
                       const char* line, const char* messages, const char* report), {
  Module.quilmoFileDone({
    input: UTF8ToString(input), output: UTF8ToString(output), converted: converted !== 0,
    line: UTF8ToString(line), messages: UTF8ToString(messages), report: UTF8ToString(report)
  });
});
// clang-format on

namespace quilmo {
namespace {

// The one Settings object of the page, as the window program has one.
Settings g_settings;
// The files of the next drop, as they lie in the current directory.
std::vector<std::string> g_drop;
// A text handed back to the worker; valid until the next call.
std::string g_text;
// The closing line of the last drop.
std::string g_dropStatus;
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
  const bool channel = key.size() >= 4 && key.compare(0, 2, "CH") == 0 &&
                       std::isdigit(static_cast<unsigned char>(key[2])) &&
                       std::isdigit(static_cast<unsigned char>(key[3]));
  if (channel) {
    const std::string number = std::to_string(std::stoi(key.substr(2, 2)));
    if (std::strcmp(row.section, "ChgSet") == 0) {
      return std::string(Text(MsgId::WebLabelChannels)) + ": " + number;
    }
    return Say(MsgId::WebChannel, number.c_str()) + (key.size() > 4 ? " %" : "");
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

// The job's and the batch's messages, in the page's language, gathered for
// the file they belong to, each a line in the command line's words without
// its "quilmo: FILE: " (the page shows them under the file's own line): the
// warnings for a header the converter reads in its own way as the job reads
// it, what the job and the batch say, and the warning for an output without
// notes. Nothing the page writes replaces a user's file (every output is a
// download), so the overwrite question, which only a dropped file's own copy
// in memory can raise, is answered Yes.
class PagePrompt : public UserPrompt {
 public:
  void ShowMessage(const Message& message) override { Add(What(message)); }
  bool AskYesNo(const Message&) override { return true; }
  void HeaderRead(const SongHeader& header) {
    for (const std::string& warning : HeaderWarnings(header)) Add(warning);
  }
  void Converted(const ConversionReport& conversion) {
    const std::string silent = NoNotesWarning(conversion);
    if (!silent.empty()) Add(silent);
  }
  std::string Take() {
    std::string out;
    out.swap(lines_);
    return out;
  }

 private:
  void Add(const std::string& line) { lines_ += line + "\n"; }
  std::string lines_;
};

// A file whose output bears its own name: the window program refuses it,
// lest the song be replaced, but here the dropped file is only the page's
// copy in memory and the user keeps their own. It is read whole and
// converted as the job converts a song already read (the same header
// checks and messages), and its output replaces the copy, to be offered
// under that name.
int32_t ConvertOverOwnName(ConversionState& state, const Settings& settings, const char* path,
                           UserPrompt& prompt) {
  std::vector<uint8_t> song;
  bool readAll = false;
  try {
    InputFile input;
    if (!input.Open(path)) {
      prompt.ShowMessage(Msg(MsgId::InputOpen, path, LastFileError()));
      return -1;
    }
    // A song larger than the job takes is said "out of memory" by it.
    readAll = input.ReadAll(song);
  } catch (const std::bad_alloc&) {
    prompt.ShowMessage(Msg(MsgId::NoMemory, path));
    return -1;
  }
  return ConvertSong(state, settings, path, song, readAll, path, nullptr, prompt);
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
          char value[kSettingTextMax + 1] = {};
          file.Get(row->section, row->key, kMissingValue, value, sizeof value);
          ++rows;
          if (std::strcmp(value, kMissingValue) != 0) read.push_back(row);
        }
      }
    }
    if (importing != 0) {
      if (state != ProfileState::Read) return static_cast<int>(state);
      if (read.empty()) return kStartNoSettings;
    }
    g_settings = fresh;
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
    return SaveSettings(g_settings, iniPath) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;  // the file stays as it was
  }
}

// One "SECTION.KEY=VALUE", checked and applied as --set does: "" when
// taken, else the reason (the settings then stay as they were).
const char* quilmo_set(const char* assignment) {
  g_text.clear();
  ApplySet(g_settings, assignment, g_text);
  return g_text.c_str();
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
      setting.value = FormatSettingValue(g_settings, *row);
      setting.initial = FormatSettingValue(initial, *row);
      // The values a list offers beside free text: SecName's extensions.
      if ((row->flags & kSettingExtension) != 0) {
        setting.choices.assign(std::begin(kSecNameChoices), std::end(kSecNameChoices));
      }
      SendSetting(SettingJson(setting).c_str());
    }
  }
}

// The numbers of the C++ that the page and the worker need, as JSON:
// "startRead", what quilmo_start gives for a file it read; "iniLimit", the
// most bytes a settings file may hold, and "iniLimitText", that limit as
// its message says it; "roll", the small roll's width and the room left
// and right of its time axis, in pixels.
const char* quilmo_facts() {
  const RollAxis axis = SmallRollAxis();
  JsonWriter json;
  json.BeginObject();
  json.Key("startRead").Int(static_cast<int>(ProfileState::Read));
  json.Key("iniLimit").Unsigned(kProfileSizeLimit);
  json.Key("iniLimitText").String(std::to_string(kProfileSizeLimitMiB) + " MiB");
  json.Key("roll").BeginObject();
  json.Key("width").Int(axis.width);
  json.Key("left").Real(axis.left);
  json.Key("right").Real(axis.right);
  json.EndObject();
  json.EndObject();
  json.Finish();
  g_text = json.Text();
  return g_text.c_str();
}

// 1 when the page speaks Japanese (the browser's first language is), else 0.
int quilmo_japanese() { return RunLanguage() == Language::Japanese ? 1 : 0; }

// The page's own texts in its language, through SendText: every id of the
// catalogue whose name begins with "Web", by that name.
void quilmo_texts() {
  for (size_t i = 0; i < static_cast<size_t>(MsgId::kCount); ++i) {
    const MsgId id = static_cast<MsgId>(i);
    if (std::strncmp(MessageName(id), "Web", 3) == 0) SendText(MessageName(id), Text(id));
  }
}

// What the last start, from an imported settings file (its state as
// quilmo_start gave it, its name as the user has it), tells the user: as
// the command line says it, with a line for each hand-edited value, the
// settings it read when it held only some, and that nothing changed when
// it was not taken.
const char* quilmo_import_note(int state, const char* name) {
  if (state == kStartOutOfMemory) {
    g_text = std::string(name) + ": " + Say(MsgId::NoMemory);
    return g_text.c_str();
  }
  if (state == kStartNoSettings) {
    g_text = Say(MsgId::WebImportNone, name);
    return g_text.c_str();
  }
  switch (static_cast<ProfileState>(state)) {
    case ProfileState::Read:
      g_text = Say(MsgId::WebImported, name);
      if (!g_readLabels.empty()) g_text += "\n" + Say(MsgId::WebImportedSome, g_readLabels.c_str());
      g_text += g_oddValues;
      return g_text.c_str();
    case ProfileState::Utf16:
      g_text = std::string(name) + ": " + Say(MsgId::IniUtf16);
      break;
    default:
      g_text = std::string(name) + ": " + Say(MsgId::IniCannotRead);
      break;
  }
  g_text += "\n" + Say(MsgId::WebImportUnchanged);
  return g_text.c_str();
}

// Adds a file to the next drop: its name in the current directory.
void quilmo_drop(const char* name) { g_drop.emplace_back(name); }

// Converts the drop as the window program converts one, each file through
// SendFile as it ends (its output, when written, lies at the output path
// until the worker takes it), then TopName carries the next number. The
// drop is empty afterwards. Returns the number of files converted. A roll
// is drawn only when the user asks for it (quilmo_roll).
int quilmo_convert_drop() {
  std::vector<std::string> names;
  names.swap(g_drop);
  ListDrop drop(names);
  PagePrompt prompt;
  ConversionState state;
  ConversionReport counted;
  state.report = &counted;
  state.headerRead = [&](const SongHeader& header) { prompt.HeaderRead(header); };
  int converted = 0;
  int files = 0;
  BatchHooks hooks;
  // What the last file's conversion did, for its report.
  std::shared_ptr<const ConversionReport> conversion;
  hooks.convert = [&](const char* input, const char* output) {
    conversion.reset();
    const int32_t result = std::strcmp(input, output) == 0 || SameFile(input, output)
                               ? ConvertOverOwnName(state, g_settings, input, prompt)
                               : ConvertFile(state, g_settings, input, output, prompt);
    if (result == 0) {
      conversion = std::make_shared<const ConversionReport>(counted);
      prompt.Converted(counted);
    }
    return result;
  };
  hooks.fileDone = [&](const BatchFileResult& done) {
    ++files;
    BatchFileResult result = done;
    if (result.outcome == BatchOutcome::Converted) result.conversion = conversion;
    conversion.reset();
    std::string report;
    const bool ok = result.outcome == BatchOutcome::Converted;
    if (ok && result.conversion) {
      ++converted;
      // The song is written whatever its report costs: memory that runs
      // out for it says so in its place.
      try {
        FileReport file{result.input, result.output, true, *result.conversion};
        report = ReportText(file);
      } catch (const std::bad_alloc&) {
        report = Say(MsgId::NoMemory);
      }
    }
    SendFile(result.input.c_str(), result.output.c_str(), ok ? 1 : 0, BatchFileLine(result).c_str(),
             prompt.Take().c_str(), report.c_str());
  };
  KeepDropSettings(g_settings);
  // The job says memory that runs out for one song as that file's message;
  // what runs out around it ends the drop with the same words.
  try {
    ConvertDroppedFiles(state, g_settings, drop, prompt, nullptr, &hooks);
    g_dropStatus = Say(MsgId::WebDone, converted, files);
  } catch (const std::bad_alloc&) {
    g_dropStatus = Say(MsgId::NoMemory);
  }
  return converted;
}


// The most memory the module takes, in MiB: the memory the build lets it
// grow to, or less where lowerTo (MiB, 0 for none) asks for less, as a
// device with little memory or a test of the limit does. Every allocation
// over it fails as the job's "out of memory".
int quilmo_memory_limit(int lowerTo) {
  const size_t most = emscripten_get_heap_max();
  if (lowerTo > 0 && static_cast<size_t>(lowerTo) < most >> 20) {
    malloc_set_footprint_limit(static_cast<size_t>(lowerTo) << 20);
  }
  const size_t limit = std::min(most, malloc_footprint_limit());
  return static_cast<int>(limit >> 20);
}

// What the last drop's closing line says: how many files converted.
const char* quilmo_drop_status() { return g_dropStatus.c_str(); }

// The CPU time of one conversion of the file at path, in milliseconds: the
// least of rounds conversions in memory (ConvertBuffer, a fresh state each
// time), for the benchmark page. Below 0 when the file cannot be read or
// converted.
double quilmo_time_conversion(const char* path, int rounds) {
  std::vector<uint8_t> input;
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return -1;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
    input.insert(input.end(), buffer, buffer + n);
  }
  std::fclose(f);
  double best = -1;
  for (int r = 0; r < rounds; ++r) {
    ConversionState state;
    std::vector<uint8_t> output;
    double start = emscripten_get_now();
    ConvertStatus status = ConvertBuffer(state, g_settings, input.data(), input.size(), output);
    double took = emscripten_get_now() - start;
    if (status != ConvertStatus::Ok && status != ConvertStatus::Truncated) return -1;
    if (best < 0 || took < best) best = took;
  }
  return best;
}

}  // extern "C"
