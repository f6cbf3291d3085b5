// What one call of a merge pass carries from event to event: the time, the
// thresholds in ticks at the tempo in force, the loudest volume and the key
// table of the note rules. Nothing of it outlives the call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/engine.h"
#include "engine/track_reader.h"

namespace quilmo {

constexpr size_t kNoPosition = std::numeric_limits<size_t>::max();

// One key of the single output channel; all kept source channels share it.
struct NoteSlot {
  int32_t edgeTime = 0;              // last written note-on or release of the key
  int32_t strikes = 0;               // note-ons counted as sounding; 0 = silent
  int32_t folds = 0;                 // 1 after a written note-on, +1 per strike folded in
  size_t velocityPos = kNoPosition;  // velocity byte of the last written note-on
};

using NoteTable = std::array<NoteSlot, 128>;

struct PassState {
  int32_t currentTime = 0;
  int32_t lastWrittenTime = 0;
  size_t eventStart = 0;  // where the current event's delta stands
  size_t statusPos = 0;   // where the current event's status byte stands
  bool dropped = false;
  int chosenTrack = 0;
  int32_t sameWindowTicks = 0;
  int32_t earlyOffTicks = 0;
  int32_t maxNoteTicks = 0;
  int32_t endTimeTicks = 0;
  int32_t loudestVolume = 0;
  NoteTable notes;

  // The sweep after every event looks for keys that have sounded for
  // maxNoteTicks. soundingKeys counts the keys with strikes above 0, and
  // earliestEdge is never later than the edgeTime of any of them, so the
  // sweep can tell in one comparison that no key is due.
  int soundingKeys = 0;
  int32_t earliestEdge = 0;

  // Tracks per volume, so that the loudest volume after a CC7 that lowers
  // one is found without looking at every track.
  int32_t tracksAtVolume[128] = {};

  bool earlyOffOutOfOrder = false;
  bool sawEndOfTrack = false;
  int32_t lastEndOfTrack = 0;
};

// A millisecond setting in ticks at msPerTick, truncated toward zero. A
// quotient that is not a finite number (a Set Tempo of 0) or that is larger
// than any time a track can reach counts as the largest time; 0 / 0 as 0.
inline int32_t ToTicks(int32_t ms, double msPerTick) {
  double q = static_cast<double>(ms) / msPerTick;
  if (!(q >= 0.0)) return 0;
  if (q >= static_cast<double>(kMaxTime)) return kMaxTime;
  return static_cast<int32_t>(q);
}

// Milliseconds per tick at a tempo in microseconds per quarter note.
inline double MsPerTick(double tempo, int32_t division) { return tempo * 0.001 / division; }

// The velocity weight of a pan position, 256 at the centre (64) falling to
// 192 at hard left (0) and 193 at hard right (127).
inline int32_t PanFactor(uint8_t value) { return value <= 64 ? value + 192 : 320 - value; }

}  // namespace quilmo
