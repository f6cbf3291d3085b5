/*
 * Resets the caller's Settings in place; SetDefaults has to run before ForceStartupValues, or its
 * loop selects channel 10 again.
 */
#include "settings/settings_vars.h"

namespace quilmo {

void SetDefaults(Settings& s) {
  for (int n = 0; n < kChannelCount; ++n) {
    s.ChgSetCH[n] = 1;
    s.VolSetCH[n] = 0;
    s.CHV[n] = 100;
  }
  s.CH_VM = 100;
  s.CH_FM = 0;
  s.CH_BPH = 1;
  s.CH_MUL = 1;
  s.EndT_F = 0;
  s.Dif_tt = 30;
  s.Dif_del = 30;
  s.Dif_max = 4000;
  s.Dif_min = 100;
  s.Dif_vol = 127;
  s.Dif_ch = 1;
  s.EndTime = 0;
  // Only the first byte is cleared; older bytes behind it stay.
  s.OutDir[0] = '\0';
  s.SecName[0] = '\0';
  s.TopName[0] = '\0';
}

void ForceStartupValues(Settings& s) {
  s.SortUp = 1;
  s.ChgSetCH[9] = 0;
  s.SortDwn = 0;
  s.SortNul = 0;
}

}  // namespace quilmo
