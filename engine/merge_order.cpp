// Finds the merge order of pass 1 a window of ticks at a time.
#include "engine/merge_order.h"

#include <algorithm>

namespace quilmo {

MergeOrder::MergeOrder(TrackCursor* tracks, int count)
    : tracks_(tracks), count_(count), saved_(static_cast<size_t>(count)) {
  gathered_.resize(kMaxItems);
  sorted_.resize(kMaxItems);
  perBucket_.resize(kBuckets + 1);
}

namespace {

// Reads the event at the cursor into item and moves the cursor to the next
// one. The cursor is the caller's local copy, so that the bytes stored into
// item cannot send every read of it back to memory.
__attribute__((always_inline)) inline void Take(int track, TrackCursor& t, MergeItem& item) {
  item.time = t.nextTime;
  item.track = static_cast<uint8_t>(track);
  const TrackEvent e = ReadEvent(t, t.runningStatus);
  item.status = e.status;
  item.read = static_cast<uint32_t>(e.afterStatus);
  item.d1 = e.d1;
  item.d2 = e.d2;
  AdvanceTrack<TimeRule::Forward>(t);
}

}  // namespace

int MergeOrder::Gather(int32_t from, int32_t to) {
  // Each track's events before `to`, track by track, sorted into sorted_.
  // Returns the number of tracks done: fewer than count_ when there are more
  // than kMaxItems events, and the tracks done must then be restored.
  int32_t width = to - from;
  int shift = 0;
  while (((width - 1) >> shift) >= kBuckets) ++shift;
  int32_t buckets = ((width - 1) >> shift) + 1;
  std::fill(perBucket_.begin(), perBucket_.begin() + buckets + 1, 0u);
  MergeItem* items = gathered_.data();
  uint32_t* perBucket = perBucket_.data();
  size_t n = 0;
  for (int i = 0; i < count_; ++i) {
    TrackCursor t = tracks_[i];
    while (t.nextTime < to) {
      if (n == kMaxItems) return i;  // tracks_ untouched from i on
      ++perBucket[((t.nextTime - from) >> shift) + 1];
      Take(i, t, items[n++]);
    }
    saved_[i] = tracks_[i];
    tracks_[i] = t;
  }
  size_ = n;
  // A counting sort by tick (or group of ticks): stable, so the lower track
  // comes first at one tick and a track's events keep their order.
  for (int32_t k = 1; k <= buckets; ++k) perBucket[k] += perBucket[k - 1];
  MergeItem* sorted = sorted_.data();
  for (size_t k = 0; k < n; ++k) sorted[perBucket[(items[k].time - from) >> shift]++] = items[k];
  if (shift > 0) {
    // Within a group the ticks are in track order: stable insertion by tick.
    for (size_t k = 1; k < n; ++k) {
      if (sorted[k].time >= sorted[k - 1].time) continue;
      MergeItem item = sorted[k];
      size_t j = k;
      for (; j > 0 && item.time < sorted[j - 1].time; --j) sorted[j] = sorted[j - 1];
      sorted[j] = item;
    }
  }
  return count_;
}

void MergeOrder::Restore(int upTo) {
  for (int j = 0; j < upTo; ++j) tracks_[j] = saved_[j];
}

void MergeOrder::GatherTick(int32_t tick) {
  // Up to kMaxItems events of one tick, tracks in order from tickTrack_.
  MergeItem* items = gathered_.data();
  size_t n = 0;
  for (; tickTrack_ < count_; ++tickTrack_) {
    TrackCursor t = tracks_[tickTrack_];
    while (t.nextTime == tick && n < kMaxItems) Take(tickTrack_, t, items[n++]);
    tracks_[tickTrack_] = t;
    if (t.nextTime == tick) break;
  }
  if (tickTrack_ == count_) inTick_ = false;
  size_ = n;
}

MergeOrder::Span MergeOrder::Next() {
  if (inTick_) {
    GatherTick(tick_);
    return {gathered_.data(), gathered_.data() + size_};
  }
  int32_t from = kExhausted;
  for (int i = 0; i < count_; ++i) from = std::min(from, tracks_[i].nextTime);
  if (from == kExhausted) return {nullptr, nullptr};
  // Times stop at kMaxTime, so `to` never overflows.
  for (;;) {
    int32_t to = from + window_;
    int filled = Gather(from, to);
    if (filled == count_) {
      if (size_ < kMaxItems / 4 && window_ < kMaxWindow) window_ *= 2;
      return {sorted_.data(), sorted_.data() + size_};
    }
    Restore(filled);
    if (window_ == 1) break;
    window_ /= 2;
  }
  inTick_ = true;
  tick_ = from;
  tickTrack_ = 0;
  GatherTick(tick_);
  return {gathered_.data(), gathered_.data() + size_};
}

}  // namespace quilmo
