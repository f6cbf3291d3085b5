// The one note rule that runs once per pass rather than per event: the early
// note-offs put in time order.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/note_rules.h"

namespace quilmo {

void SortEarlyOffs(EarlyOffStream& early) {
  // A Set Tempo that raised the lead can put an early note-off before the
  // one written ahead of it; such steps back are few and short, so an
  // insertion sort does it, unless the moves pile up. Every early note-off
  // is 80+oc, key, 00: a time and a key are all that differ, five bytes a
  // note-off in two arrays.
  std::vector<int32_t> times;
  std::vector<uint8_t> keys;
  times.reserve(early.write() / 4);
  keys.reserve(early.write() / 4);
  TrackCursor c;
  c.start = early.data();
  c.end = static_cast<ptrdiff_t>(early.write()) - 1;
  int64_t time = 0;
  uint8_t status = 0;
  while (c.read + 3 <= c.end) {
    time += ReadVarLen(c);
    times.push_back(static_cast<int32_t>(time));
    status = c.start[c.read];
    keys.push_back(c.start[c.read + 1]);
    c.read += 3;
  }
  size_t moves = 0;
  const size_t moveLimit = 16 * times.size() + 1024;
  for (size_t i = 1; i < times.size() && moves <= moveLimit; ++i) {
    if (times[i] >= times[i - 1]) continue;
    int32_t t = times[i];
    uint8_t k = keys[i];
    size_t j = i;
    for (; j > 0 && t < times[j - 1]; --j) {
      times[j] = times[j - 1];
      keys[j] = keys[j - 1];
    }
    times[j] = t;
    keys[j] = k;
    moves += i - j;
  }
  if (moves > moveLimit) {
    // Equal times keep their order: a stable sort of the positions.
    std::vector<uint32_t> order(times.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return times[a] < times[b]; });
    std::vector<int32_t> sortedTimes(times.size());
    for (size_t i = 0; i < order.size(); ++i) sortedTimes[i] = times[order[i]];
    times.swap(sortedTimes);
    std::vector<uint8_t> sortedKeys(keys.size());
    for (size_t i = 0; i < order.size(); ++i) sortedKeys[i] = keys[order[i]];
    keys.swap(sortedKeys);
  }

  early.Rewind(0);
  early.lastTime = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    WriteVarLen(early, times[i] - early.lastTime);
    early.Put(status, keys[i], 0);
    early.lastTime = times[i];
  }
}

}  // namespace quilmo
