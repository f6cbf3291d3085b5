// The piano roll's seconds come from the song's tempo map as the report's
// do: a song under three tempos whose length and bars are worked out by
// hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "roll/roll_svg.h"
#include "tests/support/smf_builder.h"

namespace quilmo {
namespace {

using test::Bytes;
using test::Ev;

Bytes Tempo(uint32_t us) {
  return {0xFF, 0x51, 0x03, static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8),
          static_cast<uint8_t>(us)};
}

// Twelve notes of channel 1, key 60 + i struck at tick 100 + 200 i for 80
// ticks, division 480: 500000 us a quarter from 0 (1/960 s a tick), 250000
// from 960 = 1 s (1/1920 s a tick), 1000000 from 1920 = 1.5 s (1/480 s a
// tick); End of Track at 2400 = 2.5 s.
Bytes TempoSong() {
  std::vector<std::pair<uint32_t, Bytes>> at;
  for (uint8_t i = 0; i < 12; ++i) {
    at.push_back({100u + 200u * i, {0x90, static_cast<uint8_t>(60 + i), 100}});
    at.push_back({180u + 200u * i, {0x80, static_cast<uint8_t>(60 + i), 0}});
  }
  at.push_back({960, Tempo(250000)});
  at.push_back({1920, Tempo(1000000)});
  std::stable_sort(at.begin(), at.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Ev> events;
  uint32_t last = 0;
  for (const auto& [tick, bytes] : at) {
    events.push_back({tick - last, bytes});
    last = tick;
  }
  events.push_back({2400 - last, {0xFF, 0x2F, 0x00}});
  return test::Smf({test::Track(events)});
}

// The x and width of every note bar, as the picture writes them.
std::vector<std::string> Bars(const std::string& svg) {
  std::vector<std::string> bars;
  for (size_t at = svg.find("<rect x="); at != std::string::npos;
       at = svg.find("<rect x=", at + 1)) {
    const std::string line = svg.substr(at, svg.find('\n', at) - at);
    if (line.find("fill-opacity") == std::string::npos) continue;
    double x = 0, y = 0, width = 0;
    if (std::sscanf(line.c_str(), "<rect x=\"%lf\" y=\"%lf\" width=\"%lf\"", &x, &y, &width) != 3) {
      ADD_FAILURE() << line;
      continue;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f+%.2f", x, width);
    bars.push_back(text);
  }
  std::sort(bars.begin(), bars.end());
  return bars;
}

TEST(RollSeconds, BarsPlacedByTheTempoMap) {
  const Bytes song = TempoSong();
  const Settings settings = test::StartupSettings();
  RollPicture picture;
  picture.name = "tempo.mid";
  // 1 s to 1.5 s, ticks 960 to 1920, over the 1128 pixels between 56 and
  // 1184: 2256 pixels a second, 1.175 a tick.
  picture.from = 1.0;
  picture.to = 1.5;
  ConversionState state;
  ConversionReport report;
  state.report = &report;
  std::vector<uint8_t> converted;
  ASSERT_EQ(ConvertBuffer(state, settings, song.data(), song.size(), converted), ConvertStatus::Ok);
  EXPECT_EQ(report.lengthInSeconds, 2.5);
  RollDrawing drawing(settings, picture);
  ASSERT_EQ(drawing.Measure(song.data(), song.size()), ConvertStatus::Ok);
  EXPECT_EQ(drawing.Length(), 2.5);
  std::string error, svg;
  ASSERT_TRUE(drawing.Gather(song.data(), song.size(), error)) << error;
  drawing.Write([&](const char* data, size_t size) {
    svg.append(data, size);
    return true;
  });
  // Notes 4 to 9, in each panel: 900-980 from the range's start to tick
  // 980; 1100-1180 (tick 140 of the range) ... 1700-1780 whole, 94 pixels;
  // 1900-1980 up to the range's end.
  std::vector<std::string> expected;
  for (const char* bar : {"56.00+23.50", "220.50+94.00", "455.50+94.00", "690.50+94.00",
                          "925.50+94.00", "1160.50+23.50"}) {
    expected.insert(expected.end(), 2, bar);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Bars(svg), expected);
}

}  // namespace
}  // namespace quilmo
