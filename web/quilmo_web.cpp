// QUILMO in the browser: the engine, the settings and the dropped-file batch
// compiled to WebAssembly, behind a few C functions that the page's worker
// (web/worker.js) calls. Files live in the module's memory file system: the
// worker writes the dropped files into a folder of their own, the batch
// converts them there as the window program converts a drop (the same job,
// names, numbers and messages), and each output goes back to the worker as
// its file ends and is removed. Nothing here decides a rule or holds a text
// of its own: the settings rules, the lines, the report and the roll are the
// libraries'. The settings form is page_settings.cpp's, the roll and the
// player's notes of a song song_views.cpp's.
#include <emscripten.h>
#include <emscripten/heap.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch.h"
#include "batch/batch_lines.h"
#include "engine/engine.h"
#include "engine/report.h"
#include "messages/message_lines.h"
#include "messages/messages.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "report/report.h"
#include "text/json_writer.h"
#include "web/c_api.h"
#include "web/page_state.h"
#include "web/song_views.h"

// The allocator's ceiling (emscripten's dlmalloc, which has no header for it).
extern "C" size_t malloc_footprint_limit(void);
extern "C" size_t malloc_set_footprint_limit(size_t bytes);

// What the worker receives, one call per text or file (web/worker.js sets
// Module.quilmoText and quilmoFileDone).
// clang-format off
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

// The files of the next drop, as they lie in the current directory.
std::vector<std::string> g_drop;
// The closing line of the last drop.
std::string g_dropStatus;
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

Settings& PageSettings() {
  static Settings settings;
  return settings;
}

const char* HandBack(std::string text) {
  static std::string handed;
  handed = std::move(text);
  return handed.c_str();
}

}  // namespace quilmo

using namespace quilmo;

extern "C" {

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
  return HandBack(json.Text());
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
                               ? ConvertOverOwnName(state, PageSettings(), input, prompt)
                               : ConvertFile(state, PageSettings(), input, output, prompt);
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
  KeepDropSettings(PageSettings());
  // The job says memory that runs out for one song as that file's message;
  // what runs out around it ends the drop with the same words.
  try {
    ConvertDroppedFiles(state, PageSettings(), drop, prompt, nullptr, &hooks);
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
    ConvertStatus status = ConvertBuffer(state, PageSettings(), input.data(), input.size(), output);
    double took = emscripten_get_now() - start;
    if (status != ConvertStatus::Ok && status != ConvertStatus::Truncated) return -1;
    if (best < 0 || took < best) best = took;
  }
  return best;
}

}  // extern "C"
