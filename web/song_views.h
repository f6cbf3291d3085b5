// What the page shows and plays of one song of the last drop: its roll and
// the notes and events the player sounds, each from the dropped bytes
// converted again with the settings that drop had.
#pragma once

#include "settings/settings_vars.h"

namespace quilmo {

// The settings of a drop, kept for its rolls and its player.
void KeepDropSettings(const Settings& settings);

// The small roll's time axis, in pixels: the roll's own width and the room
// left and right of its plot.
struct RollAxis {
  int width;
  double left, right;
};
RollAxis SmallRollAxis();

}  // namespace quilmo
