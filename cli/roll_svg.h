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

// False with a reason when this build has no PNG writer (librsvg and cairo)
// or the picture cannot be written; the file is complete or not there.
bool WriteSvgAsPng(const std::string& svg, const std::string& path, std::string& error);

// report must have been filled with keepNotes set.
std::string RollSvg(const ConversionReport& report, const Settings& settings,
                    const RollPicture& picture);

}  // namespace quilmo
