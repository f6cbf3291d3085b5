// Ticks to seconds by a tempo map, each case worked out by hand: 500000 us
// a quarter until the first Set Tempo, each one from its tick on.
#include "engine/tempo_map.h"

#include <gtest/gtest.h>

#include <vector>

namespace quilmo {
namespace {

TEST(TempoMap, SecondsWorkedOutByHand) {
  struct Row {
    const char* name;
    std::vector<TempoPoint> tempos;  // tick and tempo of each Set Tempo
    int32_t division;
    int64_t tick;
    double seconds;
  } rows[] = {
      {"no Set Tempo: half a second a quarter", {}, 480, 720, 0.75},
      {"tick 0", {{960, 250000}}, 480, 0, 0},
      // 1/960 s a tick up to 960 (1 s), 1/1920 s up to 1920 (1.5 s), then
      // 1/480 s a tick.
      {"before the first change", {{960, 250000}, {1920, 1000000}}, 480, 480, 0.5},
      {"at the first change", {{960, 250000}, {1920, 1000000}}, 480, 960, 1.0},
      {"between the changes", {{960, 250000}, {1920, 1000000}}, 480, 1440, 1.25},
      {"at the second change", {{960, 250000}, {1920, 1000000}}, 480, 1920, 1.5},
      {"past the last change", {{960, 250000}, {1920, 1000000}}, 480, 2400, 2.5},
      {"a Set Tempo at tick 0", {{0, 1000000}}, 480, 240, 0.5},
      {"two at one tick: the later one rules", {{480, 100000}, {480, 2000000}}, 480, 720, 1.5},
      {"tempo 0: the time stands", {{480, 0}, {960, 500000}}, 480, 1200, 0.75},
      {"division 96", {{96, 250000}}, 96, 192, 0.75},
      {"division 0", {{96, 250000}}, 0, 192, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempoMap map;
    for (const TempoPoint& t : row.tempos) map.Add(t.tick, t.tempo);
    EXPECT_DOUBLE_EQ(map.Seconds(row.tick, row.division), row.seconds);
  }
}

}  // namespace
}  // namespace quilmo
