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
  // insertion sort does it, unless the moves pile up.
  struct Off {
    int32_t time;
    uint8_t bytes[3];
  };
  std::vector<Off> offs;
  offs.reserve(early.write() / 4);
  TrackCursor c;
  c.start = early.data();
  c.end = static_cast<ptrdiff_t>(early.write()) - 1;
  int64_t time = 0;
  while (c.read + 3 <= c.end) {
    time += ReadVarLen(c);
    Off o{static_cast<int32_t>(time), {c.start[c.read], c.start[c.read + 1], c.start[c.read + 2]}};
    c.read += 3;
    offs.push_back(o);
  }
  auto before = [](const Off& a, const Off& b) { return a.time < b.time; };
  size_t moves = 0;
  const size_t moveLimit = 16 * offs.size() + 1024;
  for (size_t i = 1; i < offs.size() && moves <= moveLimit; ++i) {
    if (!before(offs[i], offs[i - 1])) continue;
    Off o = offs[i];
    size_t j = i;
    for (; j > 0 && before(o, offs[j - 1]); --j) offs[j] = offs[j - 1];
    offs[j] = o;
    moves += i - j;
  }
  if (moves > moveLimit) std::stable_sort(offs.begin(), offs.end(), before);

  early.Rewind(0);
  early.lastTime = 0;
  for (const Off& o : offs) {
    WriteVarLen(early, o.time - early.lastTime);
    early.Put(o.bytes[0], o.bytes[1], o.bytes[2]);
    early.lastTime = o.time;
  }
}

}  // namespace quilmo
