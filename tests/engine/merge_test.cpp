// The merge skeleton and everything pass 1 does with events other than
// notes: order, deltas, status bytes, controllers, meta and system events.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "engine/engine.h"
#include "tests/support/smf_builder.h"

namespace quilmo::test {
namespace {

std::string Convert(const std::vector<Bytes>& tracks, const Settings& s = StartupSettings(),
                    uint16_t division = 480) {
  Bytes in = Smf(tracks, division);
  ConversionState state;
  Bytes out;
  EXPECT_EQ(ConvertBuffer(state, s, in.data(), in.size(), out), ConvertStatus::Ok);
  return RenderOutput(out);
}

TEST(VarLen, WritesOneToFiveBytes) {
  struct Row {
    int32_t value;
    Bytes bytes;
  } rows[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x81, 0x00}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x81, 0x80, 0x00}},
      {(1 << 28) - 1, {0xFF, 0xFF, 0xFF, 0x7F}},
      {1 << 28, {0x81, 0x80, 0x80, 0x80, 0x00}},
      {-1, {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {-18, {0xFF, 0xFF, 0xFF, 0xFF, 0x6E}},
      {INT32_MIN, {0xF8, 0x80, 0x80, 0x80, 0x00}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    ByteStream s;
    WriteVarLen(s, r.value);
    EXPECT_EQ(s.Bytes(), r.bytes);
    TrackCursor c;
    c.start = s.data();
    c.end = static_cast<ptrdiff_t>(s.write()) - 1;
    bool complete = false;
    EXPECT_EQ(ReadVarLen(c, &complete), r.value);
    EXPECT_TRUE(complete);
    EXPECT_EQ(c.read, c.end + 1);
  }
}

TEST(VarLen, StopsAtTheEndOfItsBuffer) {
  Bytes b = {0x81, 0x82};
  TrackCursor c;
  c.start = b.data();
  c.end = 1;
  bool complete = true;
  ReadVarLen(c, &complete);
  EXPECT_FALSE(complete);
  EXPECT_EQ(c.read, 2);
}

TEST(Framing, ZeroTracksGiveHeadAndTailOnly) {
  Bytes in = Smf({}, 0x01E0);
  ConversionState state;
  Bytes out;
  ASSERT_EQ(ConvertBuffer(state, StartupSettings(), in.data(), in.size(), out), ConvertStatus::Ok);
  Bytes expected = {'M', 'T', 'h', 'd', 0, 0, 0, 6,    0,    0,    0,    1,    0x01, 0xE0, 'M',
                    'T', 'r', 'k', 0,   0, 0, 7, 0x00, 0xC0, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(out, expected);
}

TEST(Framing, HeaderFieldsAndOutputChannel) {
  // The division is copied, the header length is always 6, the format is
  // not looked at.
  Bytes in = Smf({Track({{0, {0x91, 0x3C, 0x64}}})}, 0x8119);
  in[7] = 8;  // header length 8: the first chunk is still read at byte 14
  in[9] = 2;  // format 2 merged all the same
  Settings s = StartupSettings();
  struct Row {
    int32_t difCh;
    uint8_t channel;
  } rows[] = {{1, 0}, {16, 15}, {0, 15}, {17, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.difCh);
    s.Dif_ch = r.difCh;
    ConversionState state;
    Bytes out;
    ASSERT_EQ(ConvertBuffer(state, s, in.data(), in.size(), out), ConvertStatus::Ok);
    EXPECT_EQ(out[7], 6);
    EXPECT_EQ(out[9], 0);
    EXPECT_EQ(out[12], 0x81);
    EXPECT_EQ(out[13], 0x19);
    EXPECT_EQ(out[23], 0xC0 + r.channel);
    EXPECT_EQ(out[25 + 1], 0x90 + r.channel);
  }
}

TEST(Framing, TrackLimitAndBrokenChunks) {
  Bytes note = Track({{0, {0x90, 0x3C, 0x64}}, {10, {0x80, 0x3C, 0x00}}});
  struct Row {
    const char* name;
    Bytes input;
    ConvertStatus status;
  } rows[] = {
      {"64 tracks", Smf(std::vector<Bytes>(64, note)), ConvertStatus::Ok},
      {"65 tracks", Smf(std::vector<Bytes>(65, note)), ConvertStatus::TooManyTracks},
      {"header length high byte",
       [&] {
         Bytes b = Smf({note});
         b[4] = 1;
         return b;
       }(),
       ConvertStatus::BadHeader},
      {"header cut short", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1},
       ConvertStatus::BadHeader},
      {"not MThd", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 1, 0, 1, 1, 0xE0},
       ConvertStatus::BadHeader},
      {"other chunk before the track",
       [&] {
         Bytes b = Smf({note});
         b[14] = 'X';
         return b;
       }(),
       ConvertStatus::BadChunk},
      {"chunk header cut short",
       [&] {
         Bytes b = Smf({note, note});
         b.resize(14 + 8 + note.size() + 5);
         return b;
       }(),
       ConvertStatus::BadChunk},
      {"track of length 0", Smf({Bytes{}}), ConvertStatus::Ok},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ConversionState state;
    Bytes out = {1, 2, 3};
    EXPECT_EQ(ConvertBuffer(state, StartupSettings(), r.input.data(), r.input.size(), out),
              r.status);
    if (r.status != ConvertStatus::Ok) {
      EXPECT_TRUE(out.empty());
    }
  }
}

TEST(Framing, TrackLongerThanTheFileConvertsWhatIsThere) {
  Bytes in = Smf({Track({{0, {0x90, 0x3C, 0x64}}, {96, {0x80, 0x3C, 0x00}}, {0, {0x90, 0x3E}}}),
                  Track({{0, {0x90, 0x40, 0x64}}})});
  in[21] = 0x7F;          // the first track claims 127 bytes; the second is never reached
  in.resize(14 + 8 + 9);  // cut inside the third event of the first track
  ConversionState state;
  Bytes out;
  ASSERT_EQ(ConvertBuffer(state, StartupSettings(), in.data(), in.size(), out),
            ConvertStatus::Truncated);
  EXPECT_EQ(RenderOutput(out), "0: 90 3C 64\n96: 80 3C 00\n96: FF 2F 00\n");
}

TEST(Merge, OrderDeltasAndRunningStatus) {
  // Equal ticks: the lower track first. A dropped event's time passes into
  // the next delta. Running status is expanded, and a dropped event does not
  // disturb the running status of its track.
  std::string out = Convert({
      Track({{0, {0x90, 0x3C, 0x64}}, {100, {0x3E, 0x00}}, {150, {0x3C, 0x00}}}),
      Track({{0, {0x91, 0x40, 0x50}}, {250, {0x40, 0x00}}}),
  });
  EXPECT_EQ(out, "0: 90 3C 64\n0: 90 40 50\n250: 80 3C 00\n250: 80 40 00\n250: FF 2F 00\n");
}

TEST(Merge, CrowdedTicksAndLongGapsKeepTheOrder) {
  // Sustain pedal events pass unchanged, so their values can carry where
  // they came from: track * 32 + a running count. A tick of 5000 events, a
  // stretch of thousands of events a tick apart on three tracks, sparse
  // events of all three interleaved, and gaps of a hundred thousand ticks
  // must all come out by tick, then track, then the order of their own track.
  std::vector<std::vector<Ev>> tracks(3);
  uint32_t rng = 12345;
  auto next = [&rng] { return rng = rng * 1103515245u + 12345u, (rng >> 16) & 0x7FFF; };
  for (int i = 0; i < 3; ++i) {
    std::vector<Ev>& t = tracks[i];
    int count = 0;
    auto add = [&](uint32_t delta) {
      t.push_back({delta, {0xB0, 0x40, static_cast<uint8_t>(i * 32 + count++ % 32)}});
    };
    for (int k = 0; k < (i == 1 ? 5000 : 200); ++k) add(0);
    for (int k = 0; k < 4000; ++k) add(next() % (i + 2));
    for (int k = 0; k < 300; ++k) add(next() % 5000);  // sparse, the tracks interleaved
    for (int k = 0; k < 50; ++k) add(i == 2 ? 100000 : next() % 3000);
  }
  Bytes in = Smf({Track(tracks[0]), Track(tracks[1]), Track(tracks[2])});
  ConversionState state;
  Bytes out;
  ASSERT_EQ(ConvertBuffer(state, StartupSettings(), in.data(), in.size(), out), ConvertStatus::Ok);

  std::istringstream lines(RenderOutput(out));
  std::string line;
  long lastTime = -1;
  int lastTrack = -1, lastCount = -1, events = 0;
  while (std::getline(lines, line)) {
    unsigned time = 0, status = 0, number = 0, value = 0;
    if (std::sscanf(line.c_str(), "%u: %x %x %x", &time, &status, &number, &value) != 4 ||
        status != 0xB0) {
      continue;  // the End of Track
    }
    int track = static_cast<int>(value / 32), count = static_cast<int>(value % 32);
    SCOPED_TRACE(line);
    ASSERT_GE(static_cast<long>(time), lastTime);
    if (static_cast<long>(time) == lastTime) {
      ASSERT_GE(track, lastTrack);
    }
    if (static_cast<long>(time) == lastTime && track == lastTrack) {
      ASSERT_EQ(count, (lastCount + 1) % 32);
    }
    lastTime = time;
    lastTrack = track;
    lastCount = count;
    ++events;
  }
  EXPECT_EQ(events, 200 + 5000 + 200 + 3 * 4350);
}

TEST(Merge, EventsAfterEndOfTrackAndTinyTracks) {
  std::string out = Convert({
      Track({{0, {0xFF, 0x2F, 0x00}}, {10, {0x90, 0x3C, 0x64}}, {10, {0x80, 0x3C, 0x00}}}),
      Bytes{0x00},        // one byte: no event
      Bytes{0x00, 0x90},  // an event cut short by the end of its track
  });
  EXPECT_EQ(out, "10: 90 3C 64\n20: 80 3C 00\n20: FF 2F 00\n");
}

TEST(Merge, MetaAndSystemEvents) {
  Bytes text200 = {0xFF, 0x01, 0x81, 0x48};
  text200.resize(4 + 200, 'a');
  Bytes tempoLong = {0xFF, 0x51, 0x81, 0x80, 0x00};  // length 16384
  tempoLong.resize(5 + 16384, 0x07);
  std::string out = Convert({Track({
      {0, {0xFF, 0x59, 0x02, 0x00, 0x00}},
      {0, {0xFF, 0x01, 0x03, 0x41, 0x42, 0x43}},
      {0, text200},
      {0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
      {0, {0xF2, 0x01, 0x02}},
      {0, {0xF6}},
      {0, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}},
      {5, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
      {5, {0x90, 0x3C, 0x64}},
  })});
  EXPECT_EQ(out,
            "0: FF 59 02 00 00\n0: FF 58 04 04 02 18 08\n5: FF 51 03 07 A1 20\n"
            "10: 90 3C 64\n10: FF 2F 00\n");

  Bytes in = Smf({Track({{0, tempoLong}, {0, {0x90, 0x3C, 0x64}}})});
  ConversionState state;
  Bytes file;
  ASSERT_EQ(ConvertBuffer(state, StartupSettings(), in.data(), in.size(), file), ConvertStatus::Ok);
  ASSERT_EQ(file.size(), 25u + 1 + 5 + 16384 + 4 + 4);
  EXPECT_EQ(Bytes(file.begin() + 26, file.begin() + 31), (Bytes{0xFF, 0x51, 0x81, 0x80, 0x00}));
}

TEST(Controllers, OnlyChangesOfTheLoudestVolumeReachTheOutput) {
  Settings s = StartupSettings();
  s.Dif_vol = 100;
  std::string out = Convert(
      {
          Track({{0, {0xB0, 0x07, 120}}, {20, {0xB0, 0x07, 90}}}),
          Track({{10, {0xB1, 0x07, 110}}, {20, {0xB1, 0x07, 110}}, {10, {0xB1, 0x07, 100}}}),
      },
      s);
  EXPECT_EQ(out, "0: B0 07 78\n20: B0 07 6E\n40: B0 07 64\n40: FF 2F 00\n");

  // At the initial 127 the other track stays loudest.
  EXPECT_EQ(Convert({Track({{0, {0xB0, 0x07, 50}}}), Track({})}), "0: FF 2F 00\n");
}

TEST(Controllers, FilterAndChannelSelection) {
  // CH10 is off at start-up: its CC7 changes nothing. Pan, CC11, program,
  // pitch bend and pressure never pass; sustain does, on the output channel.
  std::string out = Convert({Track({
      {0, {0xB9, 0x07, 10}},
      {0, {0xB0, 0x07, 126}},
      {0, {0xB3, 0x0A, 0}},
      {0, {0xB3, 0x0B, 50}},
      {0, {0xB3, 0x40, 127}},
      {0, {0xC3, 0x05}},
      {0, {0xE3, 0x00, 0x40}},
      {0, {0xD3, 0x10}},
      {0, {0xA3, 0x3C, 0x10}},
      {0, {0x99, 0x24, 0x64}},
  })});
  EXPECT_EQ(out, "0: B0 07 7E\n0: B0 40 7F\n0: FF 2F 00\n");

  Settings none = StartupSettings();
  for (int32_t& ch : none.ChgSetCH) ch = 0;
  EXPECT_EQ(Convert({Track({{0, {0x90, 0x3C, 0x64}}, {0, {0xFF, 0x51, 0x03, 1, 2, 3}}})}, none),
            "0: FF 51 03 01 02 03\n0: FF 2F 00\n");
}

TEST(Thresholds, MillisecondsBecomeTicksAtTheTempoInForce) {
  // The closing delta is EndTime in ticks at the last tempo.
  struct Row {
    int32_t endTimeMs;
    int32_t tempo;  // 0: no Set Tempo
    uint16_t division;
    int32_t ticks;
  } rows[] = {
      {30, 0, 480, 28},          {100, 0, 480, 96},         {4000, 0, 480, 3839},
      {30, 400000, 480, 36},     {4000, 400000, 480, 4800}, {30, 600000, 480, 24},
      {4000, 600000, 480, 3200}, {100, 600000, 480, 80},    {100, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.endTimeMs << " ms, tempo " << r.tempo);
    Settings s = StartupSettings();
    s.EndTime = r.endTimeMs;
    std::vector<Ev> events;
    if (r.tempo != 0) {
      events.push_back({0,
                        {0xFF, 0x51, 0x03, static_cast<uint8_t>(r.tempo >> 16),
                         static_cast<uint8_t>(r.tempo >> 8), static_cast<uint8_t>(r.tempo)}});
    }
    Bytes in = Smf({Track(events)}, r.division);
    ConversionState state;
    Bytes out;
    ASSERT_EQ(ConvertBuffer(state, s, in.data(), in.size(), out), ConvertStatus::Ok);
    std::string text = RenderOutput(out);
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1),
              std::to_string(r.ticks) + ": FF 2F 00\n");
  }
}

}  // namespace
}  // namespace quilmo::test
