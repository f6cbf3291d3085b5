// The PNG writer of a build without librsvg and cairo (the Windows build).
#include "roll/roll_svg.h"
#include "messages/messages.h"

namespace quilmo {

bool RenderPng(const std::string&, std::string&, std::string& error) {
  error = Say(MsgId::NoPngHere);
  return false;
}

}  // namespace quilmo
