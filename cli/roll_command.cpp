// quilmo roll INPUT OUTPUT.svg: the input and what the converter makes of
// it, drawn as two piano rolls on one time axis (see cli/roll_svg.h). The
// conversion runs in memory; no output song is written. The SVG and the
// PNG are written as a song is: asked about when they exist, whole or not
// at all, never over the input or each other.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/roll_svg.h"
#include "cli/text.h"
#include "cli/whole_file.h"
#include "engine/engine.h"
#include "engine/messages.h"
#include "platform/files.h"

namespace quilmo {

int RunRollCommand(const CliOptions& options) {
  if (options.operands.size() != 2) return UsageError("roll needs INPUT and OUTPUT.svg");
  const ReportOptions& range = options.report;
  if (range.to >= 0 && range.to <= range.from) return UsageError("--to must lie after --from");
  Settings settings;
  std::string iniPath, error;
  if (!BuildSettings(options, settings, iniPath, error)) return UsageError(error);
  const std::string& inputPath = options.operands[0];
  const std::string& outputPath = options.operands[1];
  const std::string& pngPath = range.pngPath;
  ConsolePrompt prompt(options.answer);
  if (SameFileAs(outputPath, {inputPath, iniPath}) != nullptr ||
      (!pngPath.empty() && SameFileAs(pngPath, {inputPath, outputPath, iniPath}) != nullptr)) {
    prompt.ShowMessage(kMsgSameName);
    return kExitFailed;
  }

  InputFile input;
  std::vector<uint8_t> bytes;
  if (!input.Open(inputPath.c_str()) || !input.ReadAll(bytes)) {
    prompt.ShowMessage(WithPath(kMsgInputOpen, inputPath.c_str()).c_str());
    return kExitFailed;
  }
  input.Close();

  ConversionState state;
  ConversionReport report;
  report.keepNotes = true;
  state.report = &report;
  std::vector<uint8_t> converted;
  ConvertStatus status = ConvertBuffer(state, settings, bytes.data(), bytes.size(), converted);
  if (status != ConvertStatus::Ok && status != ConvertStatus::Truncated) {
    std::fprintf(stderr, "quilmo: %s is no Standard MIDI File the converter takes\n",
                 inputPath.c_str());
    return kExitFailed;
  }

  RollPicture picture;
  picture.name = inputPath;
  picture.from = range.from;
  picture.to = range.to;
  const double length = RollLength(report);
  if (range.from > 0 && range.from >= length) {
    return UsageError(Format("--from %g lies at or after the end of the song (%.3f s)", range.from,
                             length));
  }
  std::string svg;
  if (!RollSvg(report, settings, picture, svg, error)) {
    std::fprintf(stderr, "quilmo: %s\n", error.c_str());
    return kExitFailed;
  }
  // The PNG is drawn before anything is written: a picture that cannot be
  // drawn leaves no file behind.
  std::string png;
  if (!pngPath.empty() && !RenderPng(svg, png, error)) {
    std::fprintf(stderr, "quilmo: %s\n", error.c_str());
    return kExitFailed;
  }
  if (WriteAskedFile(outputPath, svg, prompt) != Written::Yes) return kExitFailed;
  if (!pngPath.empty() && WriteAskedFile(pngPath, png, prompt) != Written::Yes) return kExitFailed;
  return kExitOk;
}

}  // namespace quilmo
