// The settings variables: every user setting, named after its key in
// quilmo.ini. One Settings object lives for the whole run; the engine, the
// batch, the dialogs and the command line all read and write this one.
#pragma once

#include <cstdint>

namespace quilmo {

constexpr int kChannelCount = 16;
constexpr int kTextSettingSize = 16;  // TopName, SecName: 15 bytes + NUL
constexpr int kPathSize = 260;        // MAX_PATH: 259 bytes + NUL

struct Settings {
  // OutSet
  char TopName[kTextSettingSize] = {};
  char SecName[kTextSettingSize] = {};
  char OutDir[kPathSize] = {};  // held to 15 bytes like the other texts
  int32_t SortNul = 0;
  int32_t SortUp = 0;
  int32_t SortDwn = 0;
  int32_t EndTime = 0;

  // ChgSet: CH01..CH16 select source channel 1..16 for conversion.
  int32_t ChgSetCH[kChannelCount] = {};
  int32_t EndT_F = 0;
  int32_t Dif_tt = 0;
  int32_t Dif_del = 0;
  int32_t Dif_max = 0;
  int32_t Dif_min = 0;
  int32_t Dif_vol = 0;
  int32_t Dif_ch = 0;

  // VolSet: CH01..CH16 put the percentage CH01V..CH16V of channel 1..16 in
  // force; CH_FM puts the master percentage CH_VM in force.
  int32_t VolSetCH[kChannelCount] = {};
  int32_t CH_FM = 0;
  int32_t CHV[kChannelCount] = {};
  int32_t CH_VM = 0;
  int32_t CH_BPH = 0;
  int32_t CH_MUL = 0;

  // MainSet: Xpos holds the window's TOP edge and Ypos its LEFT edge; stored
  // files carry them that way round, so they stay that way round.
  int32_t Xpos = 0;
  int32_t Ypos = 0;
};

// Every setting to the default its row of the tables holds. SortNul,
// SortUp, SortDwn, Xpos and Ypos are left as they are (kSettingKept): they
// start at 0 like any fresh variable.
void SetDefaults(Settings& s);

// The four values every run starts with, whatever the settings file held:
// ascending order for dropped files and channel 10 (drums) left out.
void ForceStartupValues(Settings& s);

}  // namespace quilmo
