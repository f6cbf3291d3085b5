// Ticks to seconds by a song's tempo map: 500000 microseconds a quarter
// note (120 beats per minute) until the first Set Tempo, each Set Tempo
// from its tick on. The report's lengths, the piano roll and the page's
// player all take their seconds from here.
#pragma once

#include <cstdint>
#include <vector>

namespace quilmo {

struct TempoPoint {
  int32_t tick = 0;
  uint32_t tempo = 500000;  // microseconds per quarter note
  double micros = 0;        // ticks x tempo summed from 0 up to tick
};

class TempoMap {
 public:
  // A Set Tempo at tick, no earlier than the one added before it.
  void Add(int32_t tick, uint32_t tempo) {
    const TempoPoint last = points_.empty() ? TempoPoint() : points_.back();
    const double micros =
        last.micros + static_cast<double>(tick - static_cast<int64_t>(last.tick)) * last.tempo;
    points_.push_back({tick, tempo, micros});
  }

  // The seconds at tick for a song of division ticks a quarter note (0 when
  // the division is not above 0).
  double Seconds(int64_t tick, int32_t division) const;

  // The Set Tempo events added, in time order.
  const std::vector<TempoPoint>& Points() const { return points_; }

 private:
  std::vector<TempoPoint> points_;
};

}  // namespace quilmo
