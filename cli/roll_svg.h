// The piano roll of a conversion as an SVG picture: the input above, the
// converted song below, on one time axis in seconds.
#pragma once

#include <string>

#include "engine/report.h"
#include "settings/settings_vars.h"

namespace quilmo {

struct RollPicture {
  std::string title;  // shown at the top, e.g. "in.mid -> out.svg"
  double from = 0;    // seconds
  double to = -1;     // seconds; below 0 the end of the longer song
  int width = 1200;   // pixels
};

// The SVG picture as PNG bytes; false with a reason when this build has no
// PNG renderer (librsvg and cairo) or the picture cannot be rendered.
bool RenderPng(const std::string& svg, std::string& png, std::string& error);

// report must have been filled with keepNotes set.
std::string RollSvg(const ConversionReport& report, const Settings& settings,
                    const RollPicture& picture);

}  // namespace quilmo
