// The piano roll of a conversion as an SVG picture: the input above, the
// converted song below, on one time axis in seconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/report.h"
#include "settings/settings_vars.h"

namespace quilmo {

struct RollPicture {
  std::string name;   // the input's name, in the title at the top
  double from = 0;    // seconds
  double to = -1;     // seconds; below 0 the end of the longer song
  int width = 1200;   // pixels
};

// --from and --to as typed (an empty text: not given) into the picture's
// range: seconds from 0 on, --to after --from. False with the refusal.
bool ReadRollRange(const std::string& from, const std::string& to, RollPicture& picture,
                   std::string& error);

// The picture as the bytes of a PNG file. False with a reason when this
// build has no PNG writer (librsvg and cairo) or the picture cannot be
// drawn.
bool RenderPng(const std::string& svg, std::string& png, std::string& error);

// The length the roll's time axis can show: the longer of the two songs,
// in seconds.
double RollLength(const ConversionReport& report);

// The picture into svg. report must have been filled with keepNotes set. The
// range is held within the song, notes narrower than a pixel that follow each
// other on a key are drawn as one bar, marks of one kind as one per key and
// pixel, and the legend counts what the range shows. False with a reason
// (and svg empty) when the picture would hold too many shapes.
bool RollSvg(const ConversionReport& report, const Settings& settings, const RollPicture& picture,
             std::string& svg, std::string& error);

// Where a picture's text goes, piece by piece; false stops the writing.
using RollWriter = std::function<bool(const char* data, size_t size)>;

// The picture RollSvg draws, byte for byte, from a song of any length in
// memory bounded by what the picture shows: a first conversion finds the
// song's length and tempo map (Measure), a second one hands over its notes
// and marks one by one, none of them kept (Gather), and what stays is the
// bars and marks drawn, no more than the limit of shapes, refused as soon
// as they would be more. Write hands the picture on in pieces.
class RollDrawing {
 public:
  RollDrawing(const Settings& settings, const RollPicture& picture);
  RollDrawing(RollDrawing&&) noexcept;
  ~RollDrawing();

  // Ok or Truncated when the song converts; nothing else is meaningful
  // otherwise.
  ConvertStatus Measure(const uint8_t* song, size_t size);
  // After Measure: what RollLength says of the song.
  double Length() const;
  // After Measure: false with the reason when the picture would hold too
  // many shapes.
  bool Gather(const uint8_t* song, size_t size, std::string& error);
  // After Gather: the picture into write; false when write refused a piece.
  bool Write(const RollWriter& write) const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace quilmo
