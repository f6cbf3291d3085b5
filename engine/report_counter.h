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
  void Shaped(const TrackEvent&, int32_t, const PassState&) {}
  void Tempo(int32_t, uint32_t) {}
  void Did(Reason, int32_t, uint8_t) {}
  void ShapingDone() {}
  // Pass 2
  void CleanedUp(int, ptrdiff_t, const TrackEvent&, const PassState&) {}
};

class ReportCounter {
 public:
  explicit ReportCounter(ConversionReport* report) : r_(*report) {
    if (r_.keepNotes) open_.resize(16 * 128);
    std::fill(std::begin(openOut_), std::end(openOut_), int64_t{-1});
  }

  // Every event of pass 1 at time, after the rules and before the sweep.
  void Shaped(const TrackEvent& e, int32_t time, const PassState& ps) {
    ++r_.eventsIn;
    r_.lengthInTicks = std::max(r_.lengthInTicks, time);
    if (ps.Dropped()) {
      ++r_.counts[static_cast<size_t>(ps.dropped)];
      if (ps.dropped == Reason::Meta) ++r_.metaDropped[e.meta.type & 0x7F];
      if (ps.dropped == Reason::Folded) Mark(time, e.d1, MarkKind::Fold);
    }
    if (e.kind == EventKind::Channel) ChannelEvent(e, time, ps);
  }

  // A Set Tempo that reaches the output.
  void Tempo(int32_t time, uint32_t tempo) { r_.tempos.push_back({time, tempo}); }

  // What a rule did to an event it kept, on key at time.
  void Did(Reason what, int32_t time, uint8_t key) {
    ++r_.counts[static_cast<size_t>(what)];
    if (what == Reason::CloseRestrike) Mark(time, key, MarkKind::Restrike);
    if (what == Reason::Cut) Mark(time, key, MarkKind::Cut);
  }

  void ShapingDone() {
    if (r_.listener) r_.listener->AllOff(false, r_.lengthInTicks);
    if (!r_.keepNotes) return;
    for (std::vector<uint32_t>& open : open_) {
      for (uint32_t i : open) r_.notesIn[i].off = r_.lengthInTicks;
      open.clear();
    }
  }

  // Every channel message of pass 2 with its data in range: track 0 the
  // shaped stream (at is where its status byte stands in it), track 1 the
  // early note-offs.
  void CleanedUp(int track, ptrdiff_t at, const TrackEvent& e, const PassState& ps) {
    const int32_t time = ps.currentTime;
    if (ps.Dropped()) {
      ++r_.counts[static_cast<size_t>(ps.dropped)];
      return;
    }
    if (track == 1) {
      Mark(time, e.d1, MarkKind::EarlyOff);
      KeyUp(e.d1, time);
      return;
    }
    uint8_t type = e.status & 0xF0;
    if (type == 0x90) {
      r_.velocityOut.Add(e.d2);
      r_.maxSoundingOut = std::max(r_.maxSoundingOut, ++soundingOut_);
      int channel = OriginOf(at);
      if (channel >= 0) ++r_.channels[channel].notesKept;
      if (r_.keepNotes || r_.listener) {
        ReportNote n;
        n.on = time;
        n.off = -1;  // until its release, or the end of the song
        n.key = e.d1;
        n.velocity = e.d2;
        n.channel = static_cast<uint8_t>(channel < 0 ? 0 : channel);
        if (r_.listener) r_.listener->NoteOn(true, n);
        if (r_.keepNotes) {
          openOut_[e.d1] = static_cast<int64_t>(r_.notesOut.size());
          r_.notesOut.push_back(n);
        }
      }
    } else if (type == 0x80) {
      KeyUp(e.d1, time);
    }
  }

 private:
  // The notes of the input, and where the note-ons that stand in the shaped
  // stream came from.
  void ChannelEvent(const TrackEvent& e, int32_t time, const PassState& ps) {
    int channel = e.status & 0x0F;
    ChannelCounts& c = r_.channels[channel];
    ++c.events;
    bool leftOut = ps.dropped == Reason::LeftOutChannel;
    if (leftOut) c.leftOut = true;
    if (HasBadData(e.d1, e.d2)) return;
    uint8_t type = e.status & 0xF0;
    if (type == 0x90 && e.d2 > 0) {
      ++c.notesIn;
      KeyDownIn(channel, e.d1, e.d2, time, leftOut);
      if (!leftOut) {
        r_.velocityIn.Add(e.d2);
        // A strike not folded stands as a note-on in the shaped stream; its
        // velocity byte is the key's velocityPos.
        if (!ps.Dropped()) AddOrigin(ps.notes[e.d1].velocityPos - 2, channel);
      }
    } else if (type == 0x80 || type == 0x90) {
      KeyUpIn(channel, e.d1, time, leftOut);
    }
  }

  void KeyDownIn(int channel, uint8_t key, uint8_t velocity, int32_t time, bool leftOut) {
    if (!leftOut && held_[channel][key]++ == 0) {
      r_.maxSoundingIn = std::max(r_.maxSoundingIn, ++soundingIn_);
    }
    if (!r_.keepNotes && !r_.listener) return;
    ReportNote n;
    n.on = time;
    n.off = -1;
    n.key = key;
    n.velocity = velocity;
    n.channel = static_cast<uint8_t>(channel);
    n.leftOut = leftOut;
    if (r_.listener) r_.listener->NoteOn(false, n);
    if (!r_.keepNotes) return;
    open_[channel * 128 + key].push_back(static_cast<uint32_t>(r_.notesIn.size()));
    r_.notesIn.push_back(n);
  }

  void KeyUpIn(int channel, uint8_t key, int32_t time, bool leftOut) {
    if (!leftOut && held_[channel][key] > 0 && --held_[channel][key] == 0) --soundingIn_;
    if (r_.listener) r_.listener->NoteOff(false, static_cast<uint8_t>(channel), key, time);
    if (!r_.keepNotes) return;
    std::vector<uint32_t>& open = open_[channel * 128 + key];
    if (open.empty()) return;
    r_.notesIn[open.front()].off = time;  // the oldest strike of the key ends
    open.erase(open.begin());
  }

  void KeyUp(uint8_t key, int32_t time) {
    --soundingOut_;
    if (r_.listener) r_.listener->NoteOff(true, 0, key, time);
    if (r_.keepNotes && openOut_[key] >= 0) {
      r_.notesOut[static_cast<size_t>(openOut_[key])].off = time;
      openOut_[key] = -1;
    }
  }

  void AddOrigin(size_t statusPos, int channel) {
    uint64_t entry = uint64_t{statusPos} << 4 | static_cast<uint64_t>(channel);
    while (!r_.origins.empty() && (r_.origins.back() >> 4) >= statusPos) r_.origins.pop_back();
    r_.origins.push_back(entry);
  }

  int OriginOf(ptrdiff_t at) {
    uint64_t pos = static_cast<uint64_t>(at);
    while (r_.originAt < r_.origins.size() && (r_.origins[r_.originAt] >> 4) < pos) ++r_.originAt;
    if (r_.originAt < r_.origins.size() && (r_.origins[r_.originAt] >> 4) == pos) {
      return static_cast<int>(r_.origins[r_.originAt] & 15);
    }
    return -1;
  }

  void Mark(int32_t time, uint8_t key, MarkKind kind) {
    if (r_.listener) r_.listener->Marked({time, key, kind});
    if (r_.keepNotes) r_.marks.push_back({time, key, kind});
  }

  ConversionReport& r_;
  int32_t held_[16][128] = {};
  int soundingIn_ = 0;
  int soundingOut_ = 0;
  std::vector<std::vector<uint32_t>> open_;
  int64_t openOut_[128];  // the output note each key holds, or -1
};

}  // namespace quilmo
