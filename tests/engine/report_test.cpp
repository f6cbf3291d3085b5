// The conversion report: small songs whose counts are known by hand, and
// generated songs on which the report must agree with the output file and
// leave every output byte as it is. Division 480 and the start-up settings
// (Dif_tt and Dif_del 30 ms = 28 ticks, Dif_max 4000 ms = 3839 ticks,
// channel 10 left out) unless a case says otherwise; key 60 (3C). Notes
// start at tick 480 or later, so that no early note-off lies before time 0
// unless a case wants one.
#include <gtest/gtest.h>

#include <functional>

#include "engine/engine.h"
#include "engine/report.h"
#include "tests/support/smf_builder.h"
#include "tests/support/song_generator.h"

namespace quilmo::test {
namespace {

struct Converted {
  ConversionReport report;
  Bytes output;
};

Converted Convert(const std::vector<Bytes>& tracks, const Settings& s = StartupSettings()) {
  Bytes in = Smf(tracks);
  Converted c;
  ConversionState state;
  state.report = &c.report;
  EXPECT_EQ(ConvertBuffer(state, s, in.data(), in.size(), c.output), ConvertStatus::Ok);
  return c;
}

Bytes On(uint8_t key, uint8_t velocity, uint8_t status = 0x90) { return {status, key, velocity}; }
Bytes Off(uint8_t key, uint8_t status = 0x80) { return {status, key, 0x00}; }

int64_t NotesKept(const ConversionReport& r) {
  int64_t n = 0;
  for (const ChannelCounts& c : r.channels) n += c.notesKept;
  return n;
}

// What the note rules did, for one song each.
TEST(Report, NoteRulesCountedByHand) {
  struct Row {
    const char* name;
    std::vector<Ev> events;
    std::function<void(Settings&)> set;
    int64_t folds, restrikes, earlyOffs, earlyOffsRemoved, cuts, releasesDropped,
        cleanUpOffsDropped, notesIn, notesKept;
  } rows[] = {
      // The strike at 490 is folded into the one at 480; of the two
      // note-offs only the second closes the note.
      {"fold",
       {{480, On(60, 100)}, {10, On(60, 80)}, {470, Off(60)}, {10, Off(60)}},
       nullptr,
       1,
       0,
       0,
       0,
       0,
       1,
       0,
       2,
       1},
      // Struck again at 960 while sounding: released at 932.
      {"early release",
       {{480, On(60, 100)}, {480, On(60, 100)}, {20, Off(60)}, {420, Off(60)}},
       nullptr,
       0,
       0,
       1,
       0,
       0,
       1,
       0,
       2,
       2},
      // Released at 940, struck at 960: the early note-off at 932 ends the
      // note, and the clean-up drops the release at 940.
      {"early release ahead of the release",
       {{480, On(60, 100)}, {460, Off(60)}, {20, On(60, 100)}, {480, Off(60)}},
       nullptr,
       0,
       0,
       1,
       0,
       0,
       0,
       1,
       2,
       2},
      // The first strike 10 ticks into the song: its early note-off at -18
      // finds the key silent and is removed again.
      {"early release removed",
       {{10, On(60, 100)}, {470, Off(60)}},
       nullptr,
       0,
       0,
       1,
       1,
       0,
       0,
       0,
       1,
       1},
      // Key 60 has sounded 3900 ticks when key 64 is struck: cut there; its
      // own note-off at 5000 then closes nothing.
      {"cut",
       {{480, On(60, 100)}, {3900, On(64, 100)}, {420, Off(64)}, {200, Off(60)}},
       nullptr,
       0,
       0,
       0,
       0,
       1,
       1,
       0,
       2,
       2},
      // With a lead of 57 ticks a strike 40 ticks on is ended and struck
      // anew at once.
      {"close re-strike",
       {{480, On(60, 100)}, {40, On(60, 100)}, {400, Off(60)}, {50, Off(60)}},
       [](Settings& s) { s.Dif_del = 60; },
       0,
       1,
       0,
       0,
       0,
       1,
       0,
       2,
       2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Settings s = StartupSettings();
    if (row.set) row.set(s);
    ConversionReport r = Convert({Track(row.events)}, s).report;
    EXPECT_EQ(r.Count(Reason::Folded), row.folds);
    EXPECT_EQ(r.Count(Reason::CloseRestrike), row.restrikes);
    EXPECT_EQ(r.Count(Reason::EarlyOff), row.earlyOffs);
    EXPECT_EQ(r.Count(Reason::EarlyOffRemoved), row.earlyOffsRemoved);
    EXPECT_EQ(r.Count(Reason::Cut), row.cuts);
    EXPECT_EQ(r.Count(Reason::ClosedNothing), row.releasesDropped);
    EXPECT_EQ(r.Count(Reason::CleanUpRelease), row.cleanUpOffsDropped);
    EXPECT_EQ(r.channels[0].notesIn, row.notesIn);
    EXPECT_EQ(r.channels[0].notesKept, row.notesKept);
  }
}

TEST(Report, LeftOutChannelAndVolumeChanges) {
  // Channel 10 is left out: its note, note-off and volume count as removed
  // events of that channel, not as notes or volume changes.
  Settings s = StartupSettings();
  s.Dif_vol = 100;
  Bytes drums = Track({{0, {0xB9, 0x07, 0x7F}}, {480, On(36, 100, 0x99)}, {240, Off(36, 0x89)}});
  // Track 0 sends CC7 120 (kept), track 1 110 (dropped), track 0 90 (kept as
  // 110), track 1 110 (dropped), track 1 100 (kept).
  Bytes t0 = Track({{0, {0xB0, 7, 120}}, {20, {0xB0, 7, 90}}, {480, On(60, 100)}, {480, Off(60)}});
  Bytes t1 = Track({{10, {0xB1, 7, 110}}, {20, {0xB1, 7, 110}}, {10, {0xB1, 7, 100}}});
  Converted c = Convert({t0, t1, drums}, s);
  const ConversionReport& r = c.report;
  EXPECT_EQ(r.Count(Reason::VolumeKept), 3);
  EXPECT_EQ(r.Count(Reason::VolumeUnchanged), 2);
  EXPECT_TRUE(r.channels[9].leftOut);
  EXPECT_EQ(r.channels[9].events, 3);
  EXPECT_EQ(r.channels[9].notesIn, 1);
  EXPECT_EQ(r.channels[9].notesKept, 0);
  EXPECT_EQ(r.Count(Reason::LeftOutChannel), 3);
  EXPECT_FALSE(r.channels[0].leftOut);
  EXPECT_EQ(r.channels[0].notesKept, 1);
  EXPECT_EQ(r.channels[1].events, 3);
  // The drums do not sound in the input's count of keys at once either.
  EXPECT_EQ(r.maxSoundingIn, 1);
}

TEST(Report, RemovedEventsByKind) {
  Bytes t = Track({{0, {0xC0, 0x05}},
                   {0, {0xE0, 0x00, 0x40}},
                   {0, {0xA0, 0x3C, 0x10}},
                   {0, {0xD0, 0x20}},
                   {0, {0xB0, 0x0A, 0x20}},
                   {0, {0xB0, 0x0B, 0x40}},
                   {0, {0xB0, 0x40, 0x7F}},  // sustain: kept
                   {0, {0xF0, 0x7E, 0x7F, 0xF7}},
                   {0, {0xF6}},
                   {0, {0xFF, 0x01, 0x03, 'a', 'b', 'c'}},
                   {0, {0xFF, 0x03, 0x00}},
                   {0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},  // tempo: kept
                   {0, {0x90, 0x3C, 0x80}},                    // a data byte of 128
                   {480, {0xFF, 0x2F, 0x00}}});
  ConversionReport r = Convert({t}).report;
  EXPECT_EQ(r.eventsIn, 14);
  EXPECT_EQ(r.Count(Reason::Program), 1);
  EXPECT_EQ(r.Count(Reason::PitchBend), 1);
  EXPECT_EQ(r.Count(Reason::Pressure), 2);
  EXPECT_EQ(r.Count(Reason::Pan), 1);
  EXPECT_EQ(r.Count(Reason::Controller), 1);
  EXPECT_EQ(r.Count(Reason::Sysex), 1);
  EXPECT_EQ(r.Count(Reason::OtherSystem), 1);
  EXPECT_EQ(r.Count(Reason::Broken), 1);
  EXPECT_EQ(r.metaDropped[0x01], 1);
  EXPECT_EQ(r.metaDropped[0x03], 1);
  EXPECT_EQ(r.metaDropped[0x2F], 1);
  EXPECT_EQ(r.Metas(), 3);
  EXPECT_EQ(r.Count(Reason::LeftOutChannel), 0);
  ASSERT_EQ(r.tempos.Points().size(), 1u);
  EXPECT_EQ(r.tempos.Points()[0].tempo, 500000u);
}

TEST(Report, VelocitiesKeysAtOnceAndLength) {
  // A chord on channel 1 and key 60 on channel 2 at the same tick: four
  // (channel, key) pairs sound in the input, three keys in the output, the
  // strike of channel 2 folded into channel 1's (100 + (50 >> 2) = 112).
  // Set Tempo 250000 at 960, End of Track at 1920: 1 s + 0.5 s.
  Bytes t = Track({{480, On(60, 100)},
                   {0, On(64, 90)},
                   {0, On(67, 80)},
                   {0, On(60, 50, 0x91)},
                   {480, Off(60)},
                   {0, Off(64)},
                   {0, Off(67)},
                   {0, Off(60, 0x81)},
                   {0, {0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}},
                   {960, {0xFF, 0x2F, 0x00}}});
  ConversionReport r = Convert({t}).report;
  EXPECT_EQ(r.maxSoundingIn, 4);
  EXPECT_EQ(r.maxSoundingOut, 3);
  EXPECT_EQ(r.velocityIn.count, 4);
  EXPECT_EQ(r.velocityIn.min, 50);
  EXPECT_EQ(r.velocityIn.max, 100);
  EXPECT_DOUBLE_EQ(r.velocityIn.Mean(), 80.0);
  EXPECT_EQ(r.velocityOut.count, 3);
  EXPECT_EQ(r.velocityOut.min, 80);
  EXPECT_EQ(r.velocityOut.max, 112);
  EXPECT_DOUBLE_EQ(r.velocityOut.Mean(), 94.0);
  EXPECT_EQ(r.channels[0].notesKept, 3);
  EXPECT_EQ(r.channels[1].notesKept, 0);
  EXPECT_EQ(r.lengthInTicks, 1920);
  EXPECT_DOUBLE_EQ(r.lengthInSeconds, 1.5);
  // The output ends at its last event (EndTime 0) ...
  EXPECT_EQ(r.lengthOutTicks, 960);
  EXPECT_DOUBLE_EQ(r.lengthOutSeconds, 1.0);
  // ... or, with EndT_F, at the input's End of Track, 100 ms later.
  Settings s = StartupSettings();
  s.EndT_F = 1;
  s.EndTime = 100;
  ConversionReport e = Convert({t}, s).report;
  EXPECT_EQ(e.lengthOutTicks, 1920 + 192);
  EXPECT_DOUBLE_EQ(e.lengthOutSeconds, 1.6);
}

TEST(Report, NotesAndMarksForThePianoRoll) {
  // Fold at 490 and a cut at 4380 on key 60; key 64 from 4380 to 4800.
  ConversionReport r;
  r.keepNotes = true;
  Bytes in = Smf({Track({{480, On(60, 100)},
                         {10, On(60, 80)},
                         {3890, On(64, 100)},
                         {420, Off(64)},
                         {200, Off(60)},
                         {0, Off(60)}})});
  ConversionState state;
  state.report = &r;
  Bytes out;
  ASSERT_EQ(ConvertBuffer(state, StartupSettings(), in.data(), in.size(), out), ConvertStatus::Ok);
  ASSERT_EQ(r.notesIn.size(), 3u);
  EXPECT_EQ(r.notesIn[0].on, 480);
  EXPECT_EQ(r.notesIn[0].off, 5000);  // the oldest strike ends first
  EXPECT_EQ(r.notesIn[1].off, 5000);
  EXPECT_EQ(r.notesIn[2].key, 64);
  ASSERT_EQ(r.notesOut.size(), 2u);
  EXPECT_EQ(r.notesOut[0].key, 60);
  EXPECT_EQ(r.notesOut[0].on, 480);
  EXPECT_EQ(r.notesOut[0].off, 4380);
  EXPECT_EQ(r.notesOut[0].velocity, 120);
  EXPECT_EQ(r.notesOut[1].off, 4800);
  ASSERT_EQ(r.marks.size(), 2u);
  EXPECT_EQ(r.marks[0].kind, MarkKind::Fold);
  EXPECT_EQ(r.marks[0].time, 490);
  EXPECT_EQ(r.marks[1].kind, MarkKind::Cut);
  EXPECT_EQ(r.marks[1].time, 4380);
}

// The output's note-ons (of them, those with a velocity above 0) and the
// tick of its End of Track, read by hand.
void ReadOutput(const Bytes& f, int64_t& noteOns, int64_t& sounding, int64_t& endTick) {
  noteOns = 0;
  sounding = 0;
  endTick = -1;
  size_t p = 25;
  int64_t t = 0;
  auto vlq = [&]() {
    uint32_t v = 0;
    while (p < f.size()) {
      uint8_t b = f[p++];
      v = (v << 7) | (b & 0x7F);
      if (b < 0x80) break;
    }
    return v;
  };
  while (p < f.size()) {
    t += vlq();
    uint8_t status = f[p++];
    if (status == 0xFF) {
      uint8_t type = f[p++];
      uint32_t n = vlq();
      p += n;
      if (type == 0x2F) endTick = t;
    } else {
      if ((status & 0xF0) == 0x90) {
        ++noteOns;
        if (f[p + 1] != 0) ++sounding;
      }
      p += ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
    }
  }
}

TEST(Report, AgreesWithTheOutputAndChangesNoByte) {
  struct Variant {
    const char* name;
    std::function<void(Settings&)> set;
  } variants[] = {
      {"start-up", nullptr},
      {"lead 60 ms, window 10 ms",
       [](Settings& s) {
         s.Dif_del = 60;
         s.Dif_tt = 10;
       }},
      {"maximum 0", [](Settings& s) { s.Dif_max = 0; }},
      {"every channel, end time",
       [](Settings& s) {
         s.ChgSetCH[9] = 1;
         s.EndT_F = 1;
         s.EndTime = 500;
       }},
  };
  ConversionReport reused;  // one report for every song, as a batch uses it
  reused.keepNotes = true;
  for (const Variant& v : variants) {
    Settings s = StartupSettings();
    if (v.set) v.set(s);
    for (int i = 0; i < 120; ++i) {
      GeneratedSong song = GenerateSong(20261222, i);
      SCOPED_TRACE(std::string(v.name) + " " + song.name);
      ConversionState plain;
      Bytes expected;
      ConvertStatus status =
          ConvertBuffer(plain, s, song.bytes.data(), song.bytes.size(), expected);
      ConversionState counted;
      counted.report = &reused;
      Bytes out;
      ASSERT_EQ(ConvertBuffer(counted, s, song.bytes.data(), song.bytes.size(), out), status);
      ASSERT_EQ(out, expected);
      if (status != ConvertStatus::Ok && status != ConvertStatus::Truncated) continue;
      int64_t noteOns = 0, sounding = 0, endTick = 0;
      ReadOutput(out, noteOns, sounding, endTick);
      // The notes every conversion counts, report or not, and the channels
      // left out that held notes, as the report finds them.
      for (const ConversionState* state : {&plain, &counted}) {
        EXPECT_EQ(state->written.noteOns, noteOns);
        EXPECT_EQ(state->written.sounding, sounding);
        for (int c = 0; c < 16; ++c) {
          const ChannelCounts& ch = reused.channels[c];
          EXPECT_EQ((state->written.leftOutWithNotes >> c) & 1, ch.notesIn > 0 && ch.leftOut) << c;
        }
      }
      EXPECT_EQ(reused.velocityOut.count, noteOns);
      EXPECT_EQ(NotesKept(reused), noteOns);
      EXPECT_EQ(static_cast<int64_t>(reused.notesOut.size()), noteOns);
      EXPECT_EQ(reused.lengthOutTicks, endTick);
      EXPECT_LE(reused.maxSoundingOut, 128);
      for (const ChannelCounts& c : reused.channels) EXPECT_LE(c.notesKept, c.notesIn);
      for (const ReportNote& n : reused.notesOut) EXPECT_LE(n.on, n.off);
      for (const ReportNote& n : reused.notesIn) EXPECT_LE(n.on, n.off);
    }
  }
}

}  // namespace
}  // namespace quilmo::test
