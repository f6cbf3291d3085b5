// What a conversion did, counted by the two passes as they run: notes in
// and kept per input channel, what was removed and why, what the note rules
// did, velocities, the most keys sounding at once, and the song's length.
// A job fills it only when ConversionState::report points at one; without
// it the passes count nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/reason.h"
#include "engine/tempo_map.h"

namespace quilmo {

struct VelocityStats {
  int64_t count = 0;
  int64_t sum = 0;
  int min = 0;  // meaningful when count > 0
  int max = 0;
  void Add(int v) {
    if (count == 0 || v < min) min = v;
    if (count == 0 || v > max) max = v;
    ++count;
    sum += v;
  }
  double Mean() const { return count ? static_cast<double>(sum) / static_cast<double>(count) : 0; }
};

struct ChannelCounts {
  int64_t events = 0;     // channel events read on this channel
  int64_t notesIn = 0;    // note-ons with a velocity above 0
  int64_t notesKept = 0;  // note-ons of this channel in the output
  bool leftOut = false;   // the channel is not converted (ChgSet.CHnn off)
};

// A note of the input (channel as read) or of the output (channel of the
// input note it came from), in ticks. Kept only when keepNotes is set.
struct ReportNote {
  int32_t on = 0;
  int32_t off = 0;
  uint8_t key = 0;
  uint8_t velocity = 0;
  uint8_t channel = 0;  // 0..15
  bool leftOut = false;
};

enum class MarkKind : uint8_t { Fold, Restrike, EarlyOff, Cut };

// Where a note rule acted, for the piano roll. Kept only when keepNotes is set.
struct ReportMark {
  int32_t time = 0;
  uint8_t key = 0;
  MarkKind kind = MarkKind::Fold;
};

// Told of every note and mark as the passes meet them, for a caller that
// cannot hold them all (the piano roll of a long song): the notes of the
// input in pass 1, those of the output in pass 2, each as it starts, then
// its end.
class NoteListener {
 public:
  virtual ~NoteListener() = default;
  // A note starts; its off is -1.
  virtual void NoteOn(bool output, const ReportNote& note) = 0;
  // A release at time: of the input, the oldest sounding strike of
  // channel's key ends; of the output, the note the key holds, if any.
  virtual void NoteOff(bool output, uint8_t channel, uint8_t key, int32_t time) = 0;
  // Every note of the input (at the end of pass 1) or of the output (at the
  // end of the job) still sounding ends at time.
  virtual void AllOff(bool output, int32_t time) = 0;
  virtual void Marked(const ReportMark& mark) = 0;
};

struct ConversionReport {
  // Set by the caller before the job: also keep every note and mark.
  bool keepNotes = false;
  // Set by the caller before the job: told of every note and mark.
  NoteListener* listener = nullptr;

  int32_t division = 0;
  int64_t eventsIn = 0;  // every event read from the tracks
  ChannelCounts channels[16];

  // Events by why they were dropped, or what a rule did to them (the counts
  // of Reason::Kept stay 0); drops of Reason::Meta by type as well (End of
  // Track included).
  int64_t counts[kReasons] = {};
  int64_t metaDropped[128] = {};
  int64_t Count(Reason r) const { return counts[static_cast<size_t>(r)]; }
  int64_t Metas() const { return Count(Reason::Meta); }

  VelocityStats velocityIn;   // note-ons of converted channels, as read
  VelocityStats velocityOut;  // note-ons of the output, as written

  int maxSoundingIn = 0;   // (channel, key) pairs held at once in the converted channels
  int maxSoundingOut = 0;  // keys held at once in the output

  int32_t lengthInTicks = 0;   // the input's last event (End of Track included)
  int32_t lengthOutTicks = 0;  // the output's End of Track
  double lengthInSeconds = 0;
  double lengthOutSeconds = 0;

  TempoMap tempos;  // the Set Tempo events kept, in time order
  std::vector<ReportNote> notesIn;
  std::vector<ReportNote> notesOut;
  std::vector<ReportMark> marks;

  // Seconds at a tick by the tempo map of the song (0 when the division is 0).
  double SecondsAt(int64_t tick) const { return tempos.Seconds(tick, division); }

  // Back to nothing counted; keepNotes and the listener stay.
  void Clear();
};

// Called by the job after pass 2: the output's length from its last event
// and the delta of its End of Track, the notes still held closed there.
void FinishReport(ConversionReport& report, int32_t lastEventTicks, int32_t endDelta);

}  // namespace quilmo
