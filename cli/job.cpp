#include "cli/job.h"

#include <sys/stat.h>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/report.h"
#include "engine/engine.h"

namespace quilmo {

namespace {

// The lines about what a converted output kept: --verbose's notes in and
// out, the warning for no notes.
void KeptLines(const ConversionReport& report, const std::string& input, const std::string& output,
               const ConsolePrompt::Emit& emit) {
  const Loudness loudness = CurrentLoudness();
  if (loudness == Loudness::Verbose) {
    emit(Line(Say(MsgId::VerboseNotes, Shown(input).c_str(), output.c_str(),
                  static_cast<long long>(NotesIn(report)),
                  static_cast<long long>(NotesKept(report)))));
  }
  if (loudness == Loudness::Quiet) return;
  const std::string warning = NoNotesWarning(report);
  if (!warning.empty()) emit(Line(input, warning));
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
  // A reader that stopped early is no fault to say (the run's end tells).
  const auto whole = [&](const PieceWriter& write) {
    write(reinterpret_cast<const char*>(converted.data()), converted.size());
  };
  if (stream >= 0 && Deliver(output, whole, prompt) != Written::Yes) return -1;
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
  // The warnings for a header the converter reads in its own way, as soon
  // as it is read: before any message about the file.
  state.headerRead = [&](const SongHeader& header) {
    if (CurrentLoudness() == Loudness::Quiet) return;
    for (const std::string& warning : HeaderWarnings(header)) {
      emit(Line(input, warning));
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
  } else if (result.converted && state.written.sounding == 0 &&
             CurrentLoudness() != Loudness::Quiet) {
    emit(Line(input, NoNotesWarning(state.written, input == "-")));
  }
  return result;
}

}  // namespace quilmo
