// The PNG writer of a build without librsvg and cairo (the Windows build).
#include "cli/roll_svg.h"

namespace quilmo {

bool RenderPng(const std::string&, std::string&, std::string& error) {
  error = "this quilmo is built without PNG output (librsvg); render the SVG instead";
  return false;
}

}  // namespace quilmo
