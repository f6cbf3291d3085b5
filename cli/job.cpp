#include "cli/job.h"

#include <sys/stat.h>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/report.h"
#include "cli/say.h"
#include "engine/engine.h"

namespace quilmo {

namespace {

// Whether a converted song holds a note: a note-on with a velocity in its
// one track (MThd, then MTrk). Read within its bytes whatever they hold.
bool HoldsNotes(const uint8_t* d, size_t n) {
  size_t pos = 14 + 8;
  auto varlen = [&](uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4 && pos < n; ++i) {
      const uint8_t b = d[pos++];
      v = (v << 7) | (b & 0x7Fu);
      if ((b & 0x80) == 0) return true;
    }
    return false;
  };
  uint8_t status = 0;
  uint32_t value = 0;
  while (pos < n) {
    if (!varlen(value) || pos >= n) return false;
    if (d[pos] & 0x80) status = d[pos++];
    if (status == 0xFF) {
      ++pos;  // the meta event's type
      if (!varlen(value)) return false;
      pos += value;
      status = 0;
    } else if (status == 0xF0 || status == 0xF7) {
      if (!varlen(value)) return false;
      pos += value;
      status = 0;
    } else if (status >= 0x80) {
      const size_t data = (status & 0xE0) == 0xC0 ? 1 : 2;
      if (pos + data > n) return false;
      if ((status & 0xF0) == 0x90 && d[pos + 1] != 0) return true;
      pos += data;
    } else {
      return false;  // a data byte with no status
    }
  }
  return false;
}

// Why a converted song holds no notes, counted again in memory: only for
// such a song, so that other conversions go without the report's cost.
std::string WhySilent(const Settings& settings, const std::string& input) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (input == "-" || !ReadInput(input, bytes, error)) return Say(MsgId::WarnNoNotes);
  ConversionState state;
  ConversionReport report;
  state.report = &report;
  std::vector<uint8_t> converted;
  ConvertBuffer(state, settings, bytes.data(), bytes.size(), converted);
  const std::string warning = NoNotesWarning(report);
  return warning.empty() ? Say(MsgId::WarnNoNotes) : warning;
}

// The lines about what a converted output kept: --verbose's notes in and
// out, the warning for no notes.
void KeptLines(const ConversionReport& report, const std::string& input, const std::string& output,
               const ConsolePrompt::Emit& emit) {
  const Loudness loudness = CurrentLoudness();
  if (loudness == Loudness::Verbose) {
    emit("quilmo: " + Say(MsgId::VerboseNotes, Shown(input).c_str(), output.c_str(),
                          static_cast<long long>(NotesIn(report)),
                          static_cast<long long>(NotesKept(report))));
  }
  if (loudness == Loudness::Quiet) return;
  const std::string warning = NoNotesWarning(report);
  if (!warning.empty()) emit("quilmo: " + Shown(input) + ": " + warning);
}

// The job with a stream on either side ("-", or an output that OwnStream
// finds): the song read whole first (standard input checked and held to
// the limit as the job holds a file), the output to the stream or the file.
int32_t ConvertStream(ConversionState& state, const Settings& settings, const std::string& input,
                      const std::string& output, int stream, ConsolePrompt& prompt,
                      const ConsolePrompt::Emit& emit) {
  std::vector<uint8_t> song;
  std::string error;
  if (!ReadInput(input, song, error)) {
    emit(error);
    return -1;
  }
  std::vector<uint8_t> converted;
  if (ConvertSong(state, settings, input.c_str(), song, true,
                  stream >= 0 ? nullptr : output.c_str(), &converted, prompt) != 0) {
    return -1;
  }
  int writeError = 0;
  if (stream >= 0 && !WriteStream(stream, converted.data(), converted.size(), writeError)) {
    // A reader that stopped early: no fault to say (the run's end tells).
    if (stream == 1 && StandardOutputReaderLeft()) return -1;
    const std::string name = output == "-" ? Say(MsgId::StandardOutput) : output;
    emit(Line(Msg(MsgId::CannotWrite, name, writeError)));
    return -1;
  }
  return 0;
}

}  // namespace

JobResult RunConversion(const Settings& settings, const std::string& input,
                        const std::string& output, Answer answer, bool keepReport,
                        const ConsolePrompt::Emit& emit, CommitGroup* group) {
  ConsolePrompt prompt(answer, emit);
  ConversionState state;
  ConversionReport counting;
  // The counters cost time: only for a report or --verbose.
  const bool counted = keepReport || CurrentLoudness() == Loudness::Verbose;
  if (counted) state.report = &counting;
  state.commitGroup = group;
  // The limit in the words every command says it in.
  state.tooLarge = MsgId::InputTooLarge;
  bool silent = false;
  state.outputReady = [&](const uint8_t* bytes, size_t size) { silent = !HoldsNotes(bytes, size); };
  // The warnings for a header the converter reads in its own way, as soon
  // as it is read: before any message about the file.
  state.headerRead = [&](const uint8_t* head, size_t size) {
    if (CurrentLoudness() == Loudness::Quiet) return;
    for (const std::string& warning : HeaderWarnings(head, size)) {
      emit("quilmo: " + Shown(input) + ": " + warning);
    }
  };
  int32_t code;
  const int stream = output == "-" ? 1 : OwnStream(output);
  // A folder is no output to replace: said so, never asked about.
  struct stat info;
  if (stream < 0 && ::stat(output.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    emit(Line(Msg(MsgId::OutputOpen, output, kIsDirectory)));
    return JobResult();
  }
  if (input == "-" || stream >= 0) {
    code = ConvertStream(state, settings, input, output, stream, prompt, emit);
  } else {
    code = ConvertFile(state, settings, input.c_str(), output.c_str(), prompt);
  }
  JobResult result;
  result.converted = code == 0;
  result.skipped = !result.converted && prompt.Skipped();
  if (result.converted && counted) {
    KeptLines(counting, input, output, emit);
    if (keepReport) result.report = std::make_shared<const ConversionReport>(std::move(counting));
  } else if (result.converted && silent && CurrentLoudness() != Loudness::Quiet) {
    emit("quilmo: " + Shown(input) + ": " + WhySilent(settings, input));
  }
  return result;
}

}  // namespace quilmo
