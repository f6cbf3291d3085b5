// The piano roll of a conversion as an SVG picture: the input above, the
// converted song below, on one time axis in seconds.
#pragma once

#include <string>

#include "engine/report.h"
#include "settings/settings_vars.h"

namespace quilmo {

struct RollPicture {
  std::string name;   // the input's name, in the title at the top
  double from = 0;    // seconds
  double to = -1;     // seconds; below 0 the end of the longer song
  int width = 1200;   // pixels
};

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

}  // namespace quilmo
