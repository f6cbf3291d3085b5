// The settings file that a start without one leaves on exit, one line per
// row with LF endings and no blank lines.
#pragma once

#include <cstdio>
#include <string>

namespace quilmo::test {

inline std::string FreshLine(int n, const char* tail, const char* value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "CH%02d%s=%s\n", n, tail, value);
  return buffer;
}

// What a start without a settings file writes on exit.
inline std::string FreshFile() {
  std::string f =
      "[OutSet]\nTopName=\nSecName=\nOutDir=\nSortNul=UNCHECKED\nSortUp=CHECKED\n"
      "SortDwn=UNCHECKED\nEndTime=0\n[ChgSet]\n";
  for (int n = 1; n <= 16; ++n) f += FreshLine(n, "", n == 10 ? "UNCHECKED" : "CHECKED");
  f += "EndT_F=UNCHECKED\nDif_tt=30\nDif_del=30\nDif_max=4000\nDif_min=100\nDif_vol=127\n"
       "Dif_ch=1\n[VolSet]\n";
  for (int n = 1; n <= 16; ++n) f += FreshLine(n, "", "UNCHECKED");
  f += "CH_FM=UNCHECKED\n";
  for (int n = 1; n <= 16; ++n) f += FreshLine(n, "V", "100");
  f += "CH_VM=100\nCH_BPH=CHECKED\nCH_MUL=CHECKED\n[MainSet]\nXpos=0\nYpos=0\n";
  return f;
}

}  // namespace quilmo::test
