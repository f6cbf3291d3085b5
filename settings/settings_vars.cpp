/*
 * Overwrites four settings in place, leaving the rest untouched.
 */
#include "settings/settings_vars.h"

namespace quilmo {

void ForceStartupValues(Settings& s) {
  s.SortUp = 1;
  // Counted from 0, so index 9 is CH10.
  s.ChgSetCH[9] = 0;
  s.SortDwn = 0;
  s.SortNul = 0;
}

}  // namespace quilmo
