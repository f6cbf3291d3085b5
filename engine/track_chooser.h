// The merge order: which track's event comes next. The smallest nextTime
// wins, the lowest track index on equal times, so at one tick every event of
// a lower track comes first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/engine.h"

namespace quilmo {

// A tournament over at most 64 leaves: after one track advances only its
// path to the root is replayed. A node holds the key nextTime * 128 + index,
// so that one comparison orders by time, then index.
class TrackChooser {
 public:
  TrackChooser(const TrackCursor* tracks, int count) {
    while (leaves_ < count) leaves_ *= 2;
    for (int i = 0; i < leaves_; ++i) {
      node_[leaves_ + i] = i < count ? Key(tracks[i].nextTime, i) : kNone;
    }
    for (int n = leaves_ - 1; n >= 1; --n) node_[n] = std::min(node_[2 * n], node_[2 * n + 1]);
  }

  // The chosen track, or -1 when there is none.
  int Best() const { return node_[1] == kNone ? -1 : static_cast<int>(node_[1] & 127); }

  // Returns the new best track, as Best() would.
  int Update(int track, int32_t nextTime) {
    // Only siblings are loaded on the way up: the new minimum stays in a
    // register instead of making each level wait for the store below it.
    int n = leaves_ + track;
    int64_t v = Key(nextTime, track);
    node_[n] = v;
    for (; n > 1; n /= 2) {
      v = std::min(v, node_[n ^ 1]);
      node_[n / 2] = v;
    }
    return v == kNone ? -1 : static_cast<int>(v & 127);
  }

 private:
  static constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
  static int64_t Key(int32_t time, int index) { return int64_t{time} * 128 + index; }

  int leaves_ = 1;
  int64_t node_[2 * kMaxTracks] = {};
};

}  // namespace quilmo
