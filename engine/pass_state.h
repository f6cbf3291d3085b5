// What one call of a merge pass carries from event to event: the time, the
// thresholds in ticks at the tempo in force, the loudest volume and the key
// table of the note rules. Nothing of it outlives the call.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/engine.h"
#include "engine/reason.h"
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

// The loudest volume of the tracks, the only one that reaches the device:
// tracks counted per volume with a bit per volume some track holds, so that
// the loudest after a CC7 that lowers one is found without looking at every
// track. When a record was set up with a volume outside 0..127 the tracks
// are looked at one by one instead.
class LoudestVolume {
 public:
  void Start(const TrackCursor* tracks, int count, int32_t initial) {
    tracks_ = tracks;
    count_ = count;
    loudest = initial;
    for (int i = 0; i < count; ++i) {
      int32_t v = tracks[i].volume;
      if (v < 0 || v > 127) {
        counted_ = false;
        return;
      }
      ++perVolume_[v];
      bits_[v >> 6] |= uint64_t{1} << (v & 63);
    }
  }

  // A CC7 of value on track t: true when the loudest volume changes (it is
  // then the value a CC7 written now carries).
  bool Set(TrackCursor& t, uint8_t value) {
    if (counted_) {
      int32_t old = t.volume;
      if (--perVolume_[old] == 0) bits_[old >> 6] &= ~(uint64_t{1} << (old & 63));
      ++perVolume_[value];
      bits_[value >> 6] |= uint64_t{1} << (value & 63);
    }
    t.volume = value;
    if (value > loudest) {
      loudest = value;
      return true;
    }
    if (value == loudest) return false;
    int32_t m = Scan();
    if (m == loudest) return false;
    loudest = m;
    return true;
  }

  int32_t loudest = 0;

 private:
  int32_t Scan() const {
    if (counted_) {
      if (bits_[1] != 0) return 127 - __builtin_clzll(bits_[1]);
      if (bits_[0] != 0) return 63 - __builtin_clzll(bits_[0]);
      return 0;
    }
    int32_t m = 0;
    for (int i = 0; i < count_; ++i) m = std::max(m, tracks_[i].volume);
    return m;
  }

  const TrackCursor* tracks_ = nullptr;
  int count_ = 0;
  bool counted_ = true;
  uint64_t bits_[2] = {0, 0};
  int32_t perVolume_[128] = {};
};

struct PassState {
  int32_t currentTime = 0;
  int32_t lastWrittenTime = 0;
  size_t eventStart = 0;  // where the current event's delta stands
  size_t statusPos = 0;   // where the current event's status byte stands
  Reason dropped = Reason::Kept;  // why the current event goes, or Kept
  int chosenTrack = 0;
  int32_t sameWindowTicks = 0;
  int32_t earlyOffTicks = 0;
  int32_t maxNoteTicks = 0;
  int32_t endTimeTicks = 0;
  NoteTable notes;

  // The sweep after every event looks for keys that have sounded for
  // maxNoteTicks. soundingKeys counts the keys with strikes above 0, and
  // earliestEdge is never later than the edgeTime of any of them, so the
  // sweep can tell in one comparison that no key is due.
  int soundingKeys = 0;
  int32_t earliestEdge = 0;

  LoudestVolume volume;

  // What NotesWritten counts, handed to the state when the pass ends.
  int64_t noteOnsWritten = 0;
  int64_t soundingWritten = 0;
  uint16_t leftOutWithNotes = 0;

  bool earlyOffOutOfOrder = false;
  bool sawEndOfTrack = false;
  int32_t lastEndOfTrack = 0;

  bool Dropped() const { return dropped != Reason::Kept; }
  void Drop(Reason why) { dropped = why; }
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
