// quilmo roll INPUT OUTPUT: the input and what the converter makes of it,
// drawn as two piano rolls on one time axis (see roll/roll_svg.h). The
// conversion runs in memory; no output song is written. OUTPUT is SVG, or
// PNG when its name ends in ".png"; "-" is standard output (SVG); --png
// FILE adds the picture as PNG.
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "batch/batch.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "engine/engine.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/whole_file.h"
#include "roll/roll_svg.h"

namespace quilmo {
namespace {

struct RollOptions : OwnOptions {
  bool force = false;   // a PNG to a terminal all the same
  std::string from;     // --from SECONDS, as given
  std::string to;       // --to SECONDS
  std::string pngPath;  // --png FILE, the picture as PNG as well
};

void Declare(CLI::App& app, CliOptions& options, OwnOptions& own) {
  RollOptions& roll = static_cast<RollOptions&>(own);
  AddAnswerOptions(app, options);
  app.add_flag("-f,--force", roll.force, Text(MsgId::HelpOptForce));
  AddSettingsOptions(app, options);
  app.add_option("--from", roll.from, Text(MsgId::HelpOptFrom))->type_name("S");
  app.add_option("--to", roll.to, Text(MsgId::HelpOptTo))->type_name("S");
  app.add_option("--png", roll.pngPath, Text(MsgId::HelpOptPng))
      ->type_name(Text(MsgId::HelpValueFile));
}

int Run(const CliOptions& options, const OwnOptions& own) {
  const RollOptions& roll = static_cast<const RollOptions&>(own);
  const std::string& inputPath = options.operands[0];
  const std::string& outputPath = options.operands[1];
  const std::string& pngPath = roll.pngPath;
  RollPicture picture;
  std::string error;
  if (!ReadRollRange(roll.from, roll.to, picture, error)) return UsageError(error);
  if (OnStandardOutput(outputPath) && OnStandardOutput(pngPath)) {
    const std::string option = "--png " + pngPath;
    return UsageError(Say(MsgId::TwoOnStdout, outputPath.c_str(), option.c_str()));
  }
  const std::string_view name(outputPath);
  const bool outputIsPng = name.size() >= 4 && EqualNoCase(name.substr(name.size() - 4), ".png");
  // A PNG is no text for a terminal, as gzip's output is none.
  if (!roll.force && !pngPath.empty() &&
      StreamIsTerminal(pngPath == "-" ? 1 : OwnStream(pngPath))) {
    return UsageError(Say(MsgId::PngToTerminal));
  }
  // The picture is what its name says: a name of another kind (out.jpg)
  // is refused, never given an SVG.
  const std::string extension = SplitPath(outputPath.c_str()).extension;
  if (!extension.empty() && !EqualNoCase(extension, ".svg") && !EqualNoCase(extension, ".png")) {
    return UsageError(Say(MsgId::RollExtension, outputPath.c_str()));
  }
  Settings settings;
  std::string iniPath;
  if (!BuildSettings(options, settings, iniPath, error)) return UsageError(error);
  ConsolePrompt prompt(options.answer);
  // A picture over a file of the run is refused as convert refuses it: over
  // the settings file (or the PNG over any of the run's files) before
  // anything is done, over its input as the job refuses it.
  error = SameFileRefusal(nullptr, outputPath, {iniPath});
  if (error.empty() && !pngPath.empty()) {
    error = SameFileRefusal("--png", pngPath, {inputPath, outputPath, iniPath});
  }
  if (!error.empty()) return UsageError(error);
  if (SameFileAs(outputPath, {inputPath}) != nullptr) {
    prompt.ShowMessage(Msg(MsgId::SameName, inputPath));
    return kExitFailed;
  }

  std::vector<uint8_t> bytes;
  if (!ReadInput(inputPath, bytes, error)) {
    PrintErr(error + "\n");
    return kExitFailed;
  }
  // The song is converted twice, and none of its notes is held: once for
  // its length, once for what the picture draws.
  picture.name = inputPath;
  RollDrawing drawing(settings, picture);
  // Said in convert's words: the track limit with the count, anything else
  // as no song.
  if (!StatusTaken(drawing.Measure(bytes.data(), bytes.size()),
                   ReadSongHeader(bytes.data(), bytes.size()), inputPath.c_str(), prompt)) {
    return kExitFailed;
  }
  const double length = drawing.Length();
  if (picture.from > 0 && picture.from >= length) {
    return UsageError(Say(MsgId::RollFromPastEnd, picture.from, length));
  }
  if (!drawing.Gather(bytes.data(), bytes.size(), error)) {
    SayLine(error);
    return kExitFailed;
  }
  bytes = std::vector<uint8_t>();
  // PNG bytes only where a PNG goes, never SVG bytes in a ".png"; drawn
  // before anything is written, so that a picture that cannot be drawn
  // leaves no file behind. librsvg takes the SVG whole, which the limit of
  // shapes keeps small.
  std::string svg, png;
  if (outputIsPng || !pngPath.empty()) {
    drawing.Write([&](const char* data, size_t size) {
      svg.append(data, size);
      return true;
    });
    if (!RenderPng(svg, png, error)) {
      SayLine((outputIsPng ? outputPath : pngPath) + ": " + error);
      return kExitFailed;
    }
  }
  // A picture kept as it was (--no) is no failure.
  Written written = outputIsPng    ? Deliver(outputPath, png, prompt)
                    : svg.empty() ? Deliver(outputPath,
                                            [&](const PieceWriter& write) { drawing.Write(write); },
                                            prompt)
                                  : Deliver(outputPath, svg, prompt);
  if (written == Written::Failed) return kExitFailed;
  if (!pngPath.empty() && Deliver(pngPath, png, prompt) == Written::Failed) return kExitFailed;
  return kExitOk;
}

}  // namespace

const CommandSpec kRollCommand = {
    "roll",
    MsgId::HelpOperandsInOut,
    MsgId::HelpRollSummary,
    MsgId::HelpRollAbout,
    MakeOwn<RollOptions>,
    Declare,
    Run,
    // Its operands: INPUT and OUTPUT.
    2,
    2,
    MsgId::RollNeeds,
};

}  // namespace quilmo
