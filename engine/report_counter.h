// The counters of the two passes. Each pass is compiled twice: with
// NoCount, whose calls are empty and vanish, for a conversion without a
// report, and with ReportCounter when ConversionState::report is set. The
// passes call these at fixed points and never read anything back, so the
// output is the same either way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "engine/merge_order.h"
#include "engine/pass_state.h"
#include "engine/report.h"
#include "engine/track_reader.h"
#include "settings/settings_vars.h"

namespace quilmo {

struct NoCount {
  constexpr explicit NoCount(ConversionReport*) {}
  // Pass 1
  void Shaped(const MergeItem&, const TrackCursor&, const PassState&, const Settings&) {}
  void Fold(int32_t, uint8_t) {}
  void Restrike(int32_t, uint8_t) {}
  void EarlyOff(int32_t, uint8_t) {}
  void Cut(int32_t, uint8_t) {}
  void ShapingDone() {}
  // Pass 2
  void CleanedUp(int, ptrdiff_t, uint8_t, uint8_t, uint8_t, bool, int32_t) {}
};

inline NoCount theNoCount{nullptr};

// How the passes keep their counter: MergePass owns it (CountOwner),
// NoteRules refers to it (CountUser). Both are empty bases for NoCount, so
// a pass without a report is laid out as if no counter existed.
template <class Count>
class CountOwner {
 protected:
  explicit CountOwner(ConversionReport* report) : owned_(report) {}
  Count& counter() { return owned_; }

 private:
  Count owned_;
};

template <>
class CountOwner<NoCount> {
 protected:
  explicit CountOwner(ConversionReport*) {}
  static NoCount& counter() { return theNoCount; }
};

template <class Count>
class CountUser {
 protected:
  explicit CountUser(Count& count) : count_(&count) {}
  Count& counter() const { return *count_; }

 private:
  Count* count_;
};

template <>
class CountUser<NoCount> {
 protected:
  explicit CountUser(NoCount&) {}
  static NoCount& counter() { return theNoCount; }
};

class ReportCounter {
 public:
  explicit ReportCounter(ConversionReport* report) : r_(*report) {
    if (r_.keepNotes) open_.resize(16 * 128);
    std::fill(std::begin(openOut_), std::end(openOut_), int64_t{-1});
  }

  // Every event of pass 1, after the rules and before the sweep; dropped
  // says whether it reaches the shaped stream.
  void Shaped(const MergeItem& e, const TrackCursor& track, const PassState& ps,
              const Settings& s) {
    ++r_.eventsIn;
    r_.lengthInTicks = std::max(r_.lengthInTicks, e.time);
    uint8_t status = e.status;
    if (status >= 0x80 && status <= 0xEF) {
      ChannelEvent(e, ps, s);
    } else if (status == 0xFF) {
      TrackCursor t = track;
      t.read = e.read;
      MetaSpan m;
      if (!ReadMeta(t, m)) {
        ++r_.removed.broken;
      } else if (ps.dropped) {
        // Types run 00 to 7F; a higher one is a broken file's.
        ++(m.type < 0x80 ? r_.removed.meta[m.type] : r_.removed.broken);
      } else if (m.type == 0x51) {
        r_.tempos.push_back({e.time, TempoOf(t, m)});
      }
    } else if (status == 0xF0 || status == 0xF7) {
      ++r_.removed.sysex;
    } else if (status >= 0xF0) {
      ++r_.removed.otherSystem;
    } else {
      ++r_.removed.broken;
    }
  }

  void Fold(int32_t time, uint8_t key) {
    ++r_.folds;
    Mark(time, key, MarkKind::Fold);
  }
  void Restrike(int32_t time, uint8_t key) {
    ++r_.closeRestrikes;
    Mark(time, key, MarkKind::Restrike);
  }
  void EarlyOff(int32_t, uint8_t) { ++r_.earlyOffs; }
  void Cut(int32_t time, uint8_t key) {
    ++r_.cuts;
    Mark(time, key, MarkKind::Cut);
  }

  void ShapingDone() {
    if (!r_.keepNotes) return;
    for (std::vector<uint32_t>& open : open_) {
      for (uint32_t i : open) r_.notesIn[i].off = r_.lengthInTicks;
      open.clear();
    }
  }

  // Every event of pass 2 that is a channel message: track 0 the shaped
  // stream (at is where its status byte stands in it), track 1 the early
  // note-offs.
  void CleanedUp(int track, ptrdiff_t at, uint8_t status, uint8_t d1, uint8_t d2, bool dropped,
                 int32_t time) {
    uint8_t type = status & 0xF0;
    if (track == 1) {
      if (dropped) {
        ++r_.earlyOffsRemoved;
      } else {
        Mark(time, d1, MarkKind::EarlyOff);
        KeyUp(d1, time);
      }
      return;
    }
    if (type == 0x90) {
      if (dropped) {
        ++r_.cleanUpOnsDropped;
        return;
      }
      r_.velocityOut.Add(d2);
      r_.maxSoundingOut = std::max(r_.maxSoundingOut, ++soundingOut_);
      int channel = OriginOf(at);
      if (channel >= 0) ++r_.channels[channel].notesKept;
      if (r_.keepNotes) {
        openOut_[d1] = static_cast<int64_t>(r_.notesOut.size());
        ReportNote n;
        n.on = time;
        n.off = -1;  // until its release, or the end of the song
        n.key = d1;
        n.velocity = d2;
        n.channel = static_cast<uint8_t>(channel < 0 ? 0 : channel);
        r_.notesOut.push_back(n);
      }
    } else if (type == 0x80) {
      if (dropped) {
        ++r_.cleanUpOffsDropped;
      } else {
        KeyUp(d1, time);
      }
    }
  }

 private:
  void ChannelEvent(const MergeItem& e, const PassState& ps, const Settings& s) {
    int channel = e.status & 0x0F;
    ChannelCounts& c = r_.channels[channel];
    ++c.events;
    bool bad = HasBadData(e.d1, e.d2);
    uint8_t type = e.status & 0xF0;
    bool strike = type == 0x90 && e.d2 > 0;
    bool release = type == 0x80 || (type == 0x90 && e.d2 == 0);
    if (!bad && strike) ++c.notesIn;
    bool leftOut = s.ChgSetCH[channel] == 0;
    if (leftOut) {
      ++r_.removed.leftOutChannels;
      c.leftOut = true;
    } else if (bad) {
      ++r_.removed.broken;
      return;
    }
    if (!bad && strike) {
      KeyDownIn(channel, e.d1, e.d2, e.time, leftOut);
      if (!leftOut) {
        r_.velocityIn.Add(e.d2);
        // A strike not folded stands as a note-on in the shaped stream; its
        // velocity byte is the key's velocityPos.
        if (!ps.dropped) AddOrigin(ps.notes[e.d1].velocityPos - 2, channel);
      }
      return;
    }
    if (!bad && release) {
      KeyUpIn(channel, e.d1, e.time, leftOut);
      if (!leftOut && ps.dropped) ++r_.releasesDropped;
      return;
    }
    if (leftOut) return;
    switch (type) {
      case 0xB0:
        if (e.d1 == 7) {
          ++(ps.dropped ? r_.volumeDropped : r_.volumeKept);
        } else if (e.d1 == 10) {
          ++r_.removed.pan;
        } else if (e.d1 != 64) {
          ++r_.removed.controllers;
        }
        break;
      case 0xC0:
        ++r_.removed.program;
        break;
      case 0xE0:
        ++r_.removed.pitchBend;
        break;
      default:
        ++r_.removed.pressure;
        break;  // A0 and D0
    }
  }

  void KeyDownIn(int channel, uint8_t key, uint8_t velocity, int32_t time, bool leftOut) {
    if (!leftOut && held_[channel][key]++ == 0) {
      r_.maxSoundingIn = std::max(r_.maxSoundingIn, ++soundingIn_);
    }
    if (!r_.keepNotes) return;
    open_[channel * 128 + key].push_back(static_cast<uint32_t>(r_.notesIn.size()));
    ReportNote n;
    n.on = time;
    n.off = -1;
    n.key = key;
    n.velocity = velocity;
    n.channel = static_cast<uint8_t>(channel);
    n.leftOut = leftOut;
    r_.notesIn.push_back(n);
  }

  void KeyUpIn(int channel, uint8_t key, int32_t time, bool leftOut) {
    if (!leftOut && held_[channel][key] > 0 && --held_[channel][key] == 0) --soundingIn_;
    if (!r_.keepNotes) return;
    std::vector<uint32_t>& open = open_[channel * 128 + key];
    if (open.empty()) return;
    r_.notesIn[open.front()].off = time;  // the oldest strike of the key ends
    open.erase(open.begin());
  }

  void KeyUp(uint8_t key, int32_t time) {
    --soundingOut_;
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
