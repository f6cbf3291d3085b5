// The counters of the two passes. Each pass is compiled twice: with
// NoCount, whose calls are empty and vanish, for a conversion without a
// report, and with ReportCounter when ConversionState::report is set. The
// passes call these at fixed points and never read anything back, so the
// output is the same either way. The counters hold no rule: an event is
// counted by the reason its drop site named (PassState::dropped) and by what
// it is, as the track reader read it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "engine/pass_state.h"
#include "engine/report.h"
#include "engine/track_reader.h"

namespace quilmo {

struct NoCount {
  constexpr explicit NoCount(ConversionReport*) {}
  // Pass 1
  void Shaped(int32_t, const PassState&) {}
  void ChannelIn(int) {}
  void LeftOut(const TrackEvent&, int, int32_t) {}
  void NoteOnIn(int, uint8_t, uint8_t, int32_t) {}
  void NoteOffIn(int, uint8_t, int32_t) {}
  void Folded(int32_t, uint8_t) {}
  void MetaDropped(uint8_t) {}
  void Tempo(int32_t, uint32_t) {}
  void Did(Reason, int32_t, uint8_t) {}
  void ShapingDone() {}
  // Pass 2
  void CleanedUp(int, const TrackEvent&, const PassState&) {}
  void CleanUpDone() {}
};

// Each pass keeps its counts in its own counter, called where the pass
// itself tells what an event is and what became of it; the counter hands
// them to the report when the pass ends, and the sums (velocities from
// their tallies, channels left out) are worked out there.
class ReportCounter {
 public:
  explicit ReportCounter(ConversionReport* report)
      : r_(*report), keepNotes_(report->keepNotes), listener_(report->listener) {
    if (keepNotes_) open_.resize(16 * 128);
    std::fill(std::begin(openOut_), std::end(openOut_), int64_t{-1});
  }

  // Every event of pass 1 at time, after the rules and before the sweep:
  // counted by why it was dropped, the kept ones under Reason::Kept, so that
  // the events read are the sum. Merge order never goes back in time: the
  // last event's time is the input's length.
  void Shaped(int32_t time, const PassState& ps) {
    lastTime_ = time;
    ++shaped_[static_cast<size_t>(ps.dropped)];
  }

  // Every channel message of pass 1, of any channel, data in range or not.
  void ChannelIn(int channel) { ++channelEvents_[channel]; }

  // A channel message of a channel left out.
  void LeftOut(const TrackEvent& e, int channel, int32_t time) {
    leftOut_[channel] = true;
    if (HasBadData(e.d1, e.d2)) return;
    uint8_t type = e.status & 0xF0;
    if (type == 0x90 && e.d2 > 0) {
      ++notesIn_[channel];
      if (keepNotes_ || listener_) OpenIn(channel, e.d1, e.d2, time, true);
    } else if ((keepNotes_ || listener_) && (type == 0x80 || type == 0x90)) {
      CloseIn(channel, e.d1, time);
    }
  }

  // A note-on of a kept channel, data in range, after the note rules.
  void NoteOnIn(int channel, uint8_t key, uint8_t velocity, int32_t time) {
    if (velocity == 0) {
      NoteOffIn(channel, key, time);
      return;
    }
    ++notesIn_[channel];
    ++velocityIn_[velocity];
    if (held_[channel][key]++ == 0) maxSoundingIn_ = std::max(maxSoundingIn_, ++soundingIn_);
    if (keepNotes_ || listener_) OpenIn(channel, key, velocity, time, false);
  }

  // A release (note-off, or note-on of velocity 0) of a kept channel, data
  // in range.
  void NoteOffIn(int channel, uint8_t key, int32_t time) {
    if (held_[channel][key] > 0 && --held_[channel][key] == 0) --soundingIn_;
    if (keepNotes_ || listener_) CloseIn(channel, key, time);
  }

  // A strike folded into the note of its key.
  void Folded(int32_t time, uint8_t key) { Mark(time, key, MarkKind::Fold); }

  // A meta event of pass 1 that does not pass, by its type (below 80).
  void MetaDropped(uint8_t type) { ++metaDropped_[type & 0x7F]; }

  // A Set Tempo that reaches the output.
  void Tempo(int32_t time, uint32_t tempo) { r_.tempos.Add(time, tempo); }

  // What a rule did to an event it kept, on key at time.
  void Did(Reason what, int32_t time, uint8_t key) {
    ++counts_[static_cast<size_t>(what)];
    if (what == Reason::CloseRestrike) Mark(time, key, MarkKind::Restrike);
    if (what == Reason::Cut) Mark(time, key, MarkKind::Cut);
  }

  void ShapingDone() {
    for (size_t i = 0; i < kReasons; ++i) {
      r_.eventsIn += shaped_[i];
      counts_[i] += shaped_[i];
    }
    r_.lengthInTicks = std::max(r_.lengthInTicks, lastTime_);
    if (listener_) listener_->AllOff(false, r_.lengthInTicks);
    for (int c = 0; c < 16; ++c) {
      ChannelCounts& ch = r_.channels[c];
      ch.events += channelEvents_[c];
      ch.notesIn += notesIn_[c];
      ch.leftOut = ch.leftOut || leftOut_[c];
    }
    for (size_t i = 0; i < 128; ++i) r_.metaDropped[i] += metaDropped_[i];
    AddTally(r_.velocityIn, velocityIn_);
    r_.maxSoundingIn = std::max(r_.maxSoundingIn, maxSoundingIn_);
    HandCounts();
    if (!keepNotes_) return;
    for (std::vector<uint32_t>& open : open_) {
      for (uint32_t i : open) r_.notesIn[i].off = r_.lengthInTicks;
      open.clear();
    }
  }

  // Every channel message of pass 2 with its data in range: track 0 the
  // shaped stream, whose events still carry the channel they came from,
  // track 1 the early note-offs.
  void CleanedUp(int track, const TrackEvent& e, const PassState& ps) {
    const int32_t time = ps.currentTime;
    ++counts_[static_cast<size_t>(ps.dropped)];
    if (ps.Dropped()) return;
    if (track == 1) {
      Mark(time, e.d1, MarkKind::EarlyOff);
      KeyUp(e.d1, time);
      return;
    }
    uint8_t type = e.status & 0xF0;
    if (type == 0x90) {
      ++velocityOut_[e.d2];
      maxSoundingOut_ = std::max(maxSoundingOut_, ++soundingOut_);
      const int channel = e.status & 0x0F;
      ++notesKept_[channel];
      if (keepNotes_ || listener_) {
        ReportNote n;
        n.on = time;
        n.off = -1;  // until its release, or the end of the song
        n.key = e.d1;
        n.velocity = e.d2;
        n.channel = static_cast<uint8_t>(channel);
        if (listener_) listener_->NoteOn(true, n);
        if (keepNotes_) {
          openOut_[e.d1] = static_cast<int64_t>(r_.notesOut.size());
          r_.notesOut.push_back(n);
        }
      }
    } else if (type == 0x80) {
      KeyUp(e.d1, time);
    }
  }

  void CleanUpDone() {
    for (int c = 0; c < 16; ++c) r_.channels[c].notesKept += notesKept_[c];
    AddTally(r_.velocityOut, velocityOut_);
    r_.maxSoundingOut = std::max(r_.maxSoundingOut, maxSoundingOut_);
    HandCounts();
  }

 private:
  // The counts by reason, Reason::Kept's left out.
  void HandCounts() {
    for (size_t i = 1; i < kReasons; ++i) r_.counts[i] += counts_[i];
  }

  // Velocities tallied by value, as VelocityStats::Add would have taken
  // them one by one.
  static void AddTally(VelocityStats& v, const int64_t (&tally)[128]) {
    for (int value = 0; value < 128; ++value) {
      int64_t n = tally[value];
      if (n == 0) continue;
      if (v.count == 0 || value < v.min) v.min = value;
      if (v.count == 0 || value > v.max) v.max = value;
      v.count += n;
      v.sum += n * value;
    }
  }

  void OpenIn(int channel, uint8_t key, uint8_t velocity, int32_t time, bool leftOut) {
    ReportNote n;
    n.on = time;
    n.off = -1;
    n.key = key;
    n.velocity = velocity;
    n.channel = static_cast<uint8_t>(channel);
    n.leftOut = leftOut;
    if (listener_) listener_->NoteOn(false, n);
    if (!keepNotes_) return;
    open_[channel * 128 + key].push_back(static_cast<uint32_t>(r_.notesIn.size()));
    r_.notesIn.push_back(n);
  }

  void CloseIn(int channel, uint8_t key, int32_t time) {
    if (listener_) listener_->NoteOff(false, static_cast<uint8_t>(channel), key, time);
    if (!keepNotes_) return;
    std::vector<uint32_t>& open = open_[channel * 128 + key];
    if (open.empty()) return;
    r_.notesIn[open.front()].off = time;  // the oldest strike of the key ends
    open.erase(open.begin());
  }

  void KeyUp(uint8_t key, int32_t time) {
    --soundingOut_;
    if (listener_) listener_->NoteOff(true, 0, key, time);
    if (keepNotes_ && openOut_[key] >= 0) {
      r_.notesOut[static_cast<size_t>(openOut_[key])].off = time;
      openOut_[key] = -1;
    }
  }

  void Mark(int32_t time, uint8_t key, MarkKind kind) {
    if (listener_) listener_->Marked({time, key, kind});
    if (keepNotes_) r_.marks.push_back({time, key, kind});
  }

  ConversionReport& r_;
  const bool keepNotes_;  // the report's, read once
  NoteListener* const listener_;  // the report's, read once
  // Pass 1
  int64_t shaped_[kReasons] = {};
  int32_t lastTime_ = 0;
  int64_t channelEvents_[16] = {};
  int64_t notesIn_[16] = {};
  bool leftOut_[16] = {};
  int64_t metaDropped_[128] = {};
  int64_t velocityIn_[128] = {};
  int32_t held_[16][128] = {};
  int soundingIn_ = 0;
  int maxSoundingIn_ = 0;
  std::vector<std::vector<uint32_t>> open_;
  // Pass 2
  int64_t notesKept_[16] = {};
  int64_t velocityOut_[128] = {};
  int soundingOut_ = 0;
  int maxSoundingOut_ = 0;
  int64_t openOut_[128];  // the output note each key holds, or -1
  // Both
  int64_t counts_[kReasons] = {};
};

}  // namespace quilmo
