#include "engine/tempo_map.h"

#include <algorithm>

namespace quilmo {

double TempoMap::Seconds(int64_t tick, int32_t division) const {
  if (division <= 0) return 0;
  // The last Set Tempo at tick or before it; ahead of the first, the
  // default from tick 0.
  auto after = std::upper_bound(points_.begin(), points_.end(), tick,
                                [](int64_t t, const TempoPoint& p) { return t < p.tick; });
  const TempoPoint at = after == points_.begin() ? TempoPoint() : *(after - 1);
  return (at.micros + static_cast<double>(tick - at.tick) * at.tempo) / 1e6 / division;
}

}  // namespace quilmo
