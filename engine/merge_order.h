// The merge order of pass 1: the events of all tracks by time, the lower
// track first at one tick, each track's own events in file order. The order
// depends on the tracks' deltas and event lengths only, never on what the
// rules make of the events, so it is found ahead of them, a window of ticks
// at a time: each track in turn gives its events of the window, and a
// counting sort by tick, stable, puts them in order. The window widens while
// it holds few events and narrows when it would hold too many; a single tick
// that holds too many is given track by track, which is its order already.
// In a wide window the sort is by groups of ticks, and a short insertion
// sort puts each group in order.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "engine/track_reader.h"

namespace quilmo {

// One event in merge order, its status read and, for a channel message, its
// data bytes. A channel message cut off by the end of its track has d1 0x80:
// like a data byte of 128 or more, it changes nothing and is dropped.
struct MergeItem {
  int32_t time;
  uint32_t read;  // the byte after the status byte (or where it would be)
  uint8_t track;
  uint8_t status;
  uint8_t d1;
  uint8_t d2;
};

// The event of an item as the track reader read it, but for a meta event's
// type, length and data (kind Meta): those are read again from the track, at
// the byte after the status byte, with ReadMeta.
inline TrackEvent EventOf(const MergeItem& item) {
  TrackEvent e;
  e.status = item.status;
  e.d1 = item.d1;
  e.d2 = item.d2;
  e.afterStatus = item.read;
  if (IsChannelStatus(item.status)) {
    e.kind = EventKind::Channel;
  } else if (item.status == 0xFF) {
    e.kind = EventKind::Meta;
  } else {
    e.kind = item.status >= 0xF0 ? EventKind::System : EventKind::Broken;
  }
  return e;
}

class MergeOrder {
 public:
  MergeOrder(TrackCursor* tracks, int count);

  // The next events in merge order, or an empty span at the end. The span
  // stays valid until the next call.
  struct Span {
    const MergeItem* begin;
    const MergeItem* end;
  };
  Span Next();

 private:
  static constexpr size_t kMaxItems = 2048;
  static constexpr int32_t kMaxWindow = 1 << 20;
  static constexpr int32_t kBuckets = 1024;

  int Gather(int32_t from, int32_t to);
  void Restore(int tracks);
  void GatherTick(int32_t tick);

  TrackCursor* tracks_;
  int count_;
  int32_t window_ = 64;
  // A tick that holds more than kMaxItems events, given track by track.
  bool inTick_ = false;
  int32_t tick_ = 0;
  int tickTrack_ = 0;
  size_t size_ = 0;  // events in the current run
  std::vector<MergeItem> gathered_;
  std::vector<MergeItem> sorted_;
  std::vector<uint32_t> perBucket_;
  std::vector<TrackCursor> saved_;  // the tracks as the current window found them
};

}  // namespace quilmo
