// Note shaping in pass 1 and what reaches the output file: velocities,
// folds, early and forced note-offs. Division 480 and the start-up settings
// (Dif_tt and Dif_del 30 ms = 28 ticks, Dif_max 4000 ms = 3839 ticks) unless
// a case says otherwise; key 60 (3C).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/engine.h"
#include "engine/note_rules.h"
#include "tests/support/smf_builder.h"

namespace quilmo::test {
namespace {

// Runs hand-made tracks through the engine and compares the result as text, one "time: bytes" line
// per event. Convert goes the whole way, from a built MIDI file through ConvertBuffer to the
// rendered output, and expects status Ok. RunPass1 stops after the shaping pass and shows the
// merged stream and the early note-offs apart, while times may still be negative. Several cases
// look at both, so that what pass 1 writes can be told from what is left in the output. Each call
// builds its own ConversionState, so no sounding key or tempo carries over from one case to the
// next.
std::string Convert(const std::vector<Bytes>& tracks, const Settings& s = StartupSettings()) {
  Bytes in = Smf(tracks);
  ConversionState state;
  Bytes out;
  EXPECT_EQ(ConvertBuffer(state, s, in.data(), in.size(), out), ConvertStatus::Ok);
  return RenderOutput(out);
}

struct Pass1 {
  std::string merged;
  std::string early;
  // Kept beside the text because rendering hides how a time is encoded, which matters for negative
  // deltas.
  Bytes earlyBytes;
  int32_t result;
};

// Sets up by hand what pass 1 needs, without a file header. The cursors point into the caller's
// tracks, so these must live until the pass returns; the results are copies and outlive the state.
Pass1 RunPass1(const std::vector<Bytes>& tracks, const Settings& s) {
  ConversionState st;
  st.params = TakeSnapshot(s);
  // Must follow the snapshot, which replaces the whole of params and would overwrite the division.
  st.params.division = 480;
  for (size_t i = 0; i < tracks.size(); ++i) {
    TrackCursor& c = st.TrackTable[i];
    c = TrackCursor{};
    c.nextTime = 0;
    c.volume = st.params.initialVolume;
    c.start = tracks[i].data();
    // Index of the last byte, not one past it. The cast comes before the subtraction so that an
    // empty track gives -1 and not a huge unsigned value.
    c.end = static_cast<ptrdiff_t>(tracks[i].size()) - 1;
  }
  int32_t r = RunMergePass(st, s, static_cast<int32_t>(tracks.size()), PassMode::Shaping);
  return {RenderStream(st.merged.Bytes()), RenderStream(st.earlyOff.Bytes()), st.earlyOff.Bytes(),
          r};
}

Bytes On(uint8_t velocity, uint8_t status = 0x90) { return {status, 0x3C, velocity}; }
Bytes Off(uint8_t status = 0x80) { return {status, 0x3C, 0x00}; }

// A track from events at absolute ticks, in order.
Bytes At(const std::vector<std::pair<uint32_t, Bytes>>& events) {
  std::vector<Ev> evs;
  uint32_t last = 0;
  for (const auto& [time, bytes] : events) {
    evs.push_back({time - last, bytes});
    last = time;
  }
  return Track(evs);
}

// Set Tempo of 600000 us a quarter note: 600 / 480 = 1.25 ms a tick
// exactly, so that 30 ms are 24 ticks, 4000 ms 3200 and 8191 ms 6552.8.
const Bytes kTempo600000 = {0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0};

// Track 0 holds the loudest volume (127, from Dif_vol) and nothing else;
// track 1 sets volume v and pan p, then strikes key 60 on channel 1.
std::vector<Bytes> PanVolume(uint8_t v, uint8_t p, uint8_t velocity) {
  return {Track({}), Track({{0, {0xB0, 0x07, v}}, {0, {0xB0, 0x0A, p}}, {0, On(velocity)}})};
}

// Channel 1's percentage in force unless it is -1, the master percentage
// in force when above 0.
std::function<void(Settings&)> Percent(int channel, int master) {
  return [channel, master](Settings& s) {
    if (channel >= 0) {
      s.VolSetCH[0] = 1;
      s.CHV[0] = channel;
    }
    if (master > 0) {
      s.CH_FM = 1;
      s.CH_VM = master;
    }
  };
}

TEST(Velocity, ScaledByVolumePanAndPercentages) {
  struct Row {
    const char* name;
    std::vector<Bytes> tracks;
    std::function<void(Settings&)> set;
    uint8_t written;
  } rows[] = {
      {"loudest track, centre", {Track({{0, On(100)}})}, nullptr, 100},
      {"track at 100 against 127",
       {Track({}), Track({{0, {0xB1, 0x07, 100}}, {0, On(100, 0x91)}})},
       nullptr,
       78},
      {"pan 0", {Track({{0, {0xB0, 0x0A, 0}}, {0, On(100)}})}, nullptr, 75},
      {"pan 127", {Track({{0, {0xB0, 0x0A, 127}}, {0, On(100)}})}, nullptr, 75},
      {"pan without CH_BPH",
       {Track({{0, {0xB0, 0x0A, 0}}, {0, On(100)}})},
       [](Settings& s) { s.CH_BPH = 0; },
       100},
      {"percentages 150 and 200",
       {Track({{0, On(100)}})},
       [](Settings& s) {
         s.VolSetCH[0] = 1;
         s.CHV[0] = 150;
         s.CH_FM = 1;
         s.CH_VM = 200;
       },
       127},
      {"shift of large products",
       {Track({}), Track({{0, {0xB1, 0x07, 100}}, {0, {0xB1, 0x0A, 8}}, {0, On(64, 0x91)}})},
       [](Settings& s) {
         s.VolSetCH[1] = 1;
         s.CHV[1] = 150;
         s.CH_FM = 1;
         s.CH_VM = 200;
       },
       118},
      {"percentage of another channel",
       {Track({{0, On(100)}})},
       [](Settings& s) {
         s.VolSetCH[1] = 1;
         s.CHV[1] = 50;
       },
       100},
      // Track 1 at volume v and pan p against track 0 at 127, velocity 100
      // on channel 1, worked out by hand: 100 x v/127 x factor/256 x the
      // percentages, truncated, at most 127. The pan factor is 192 at 0, 256
      // at 64 and 193 at 127.
      {"volume 127, pan 64", PanVolume(127, 64, 100), nullptr, 100},
      {"volume 127, pan 0: 75.0", PanVolume(127, 0, 100), nullptr, 75},
      {"volume 127, pan 127: 75.39", PanVolume(127, 127, 100), nullptr, 75},
      {"volume 64, pan 0: 37.79", PanVolume(64, 0, 100), nullptr, 37},
      {"volume 0 against 127", PanVolume(0, 64, 100), nullptr, 0},
      {"pan 0, channel 150%: 112.5", PanVolume(127, 0, 100), Percent(150, 0), 112},
      {"pan 127, channel 150%: 113.09", PanVolume(127, 127, 100), Percent(150, 0), 113},
      {"pan 64, channel 150%: 150", PanVolume(127, 64, 100), Percent(150, 0), 127},
      {"pan 64, channel 0%", PanVolume(127, 64, 100), Percent(0, 0), 0},
      {"pan 64, master 50%: 50", PanVolume(127, 64, 100), Percent(-1, 50), 50},
      {"pan 0, master 50%: 37.5", PanVolume(127, 0, 100), Percent(-1, 50), 37},
      {"pan 127, channel 150%, master 50%: 56.54", PanVolume(127, 127, 100), Percent(150, 50), 56},
      {"pan 127, both 200%: 382.98", PanVolume(127, 127, 127), Percent(200, 200), 127},
      {"pan 64, both 100%", PanVolume(127, 64, 80), Percent(100, 100), 80},
      {"volume 0, both 200%", PanVolume(0, 64, 100), Percent(200, 200), 0},
      // From here on the settings file holds values no dialog allows.
      {"every volume 0", {Track({{0, On(100)}})}, [](Settings& s) { s.Dif_vol = 0; }, 0},
      {"percentages past 32 bits",
       {Track({{0, On(100)}})},
       [](Settings& s) {
         s.VolSetCH[0] = 1;
         s.CHV[0] = INT32_MAX;
         s.CH_FM = 1;
         s.CH_VM = INT32_MAX;
       },
       127},
      {"negative percentage",
       {Track({{0, On(100)}})},
       [](Settings& s) {
         s.CH_FM = 1;
         s.CH_VM = -100;
       },
       0},
      {"percentages at the 32-bit minimum",
       {Track({{0, On(100)}})},
       [](Settings& s) {
         s.VolSetCH[0] = 1;
         s.CHV[0] = INT32_MIN;
         s.CH_FM = 1;
         s.CH_VM = INT32_MIN;
       },
       127},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Settings s = StartupSettings();
    if (r.set) r.set(s);
    std::string out = Convert(r.tracks, s);
    char expected[32];
    std::snprintf(expected, sizeof expected, "0: 90 3C %02X\n", r.written);
    EXPECT_EQ(out.substr(0, std::strlen(expected)), expected) << out;
  }
}

TEST(Fold, StrikesWithinTheWindowRaiseTheWrittenNote) {
  std::vector<Bytes> tracks = {
      Track({{0, On(100)}, {10, On(80)}, {10, On(90)}, {80, Off()}, {10, Off()}, {10, Off()}})};
  // Each fold adds a smaller share of its strike: 100 + (80 >> 2) = 120, then + (90 >> 3) = 131,
  // held at 127. Three strikes need three releases, so only the one at 120 is written.
  EXPECT_EQ(Convert(tracks), "0: 90 3C 7F\n120: 80 3C 00\n120: FF 2F 00\n");
  Settings s = StartupSettings();
  // Without superposition the latest strike replaces the velocity: 90 (5A) is written although the
  // first strike was 100.
  s.CH_MUL = 0;
  EXPECT_EQ(Convert(tracks, s), "0: 90 3C 5A\n120: 80 3C 00\n120: FF 2F 00\n");
}

TEST(ReStrike, EachRuleHoldsUpToItsLastTick) {
  // At 120 bpm a tick is 500 / 480 ms: the window and the lead of 30 ms
  // are 28.8, so 28 ticks; 10 ms are 9.6, so 9; 60 ms are 57.6, so 57. At
  // 600000 us a quarter a tick is 1.25 ms: 30 ms are 24 ticks exactly. A
  // strike of 100 at 0 and one of 80 at t on the same key, then two
  // releases: folded, 100 + (80 >> 2) = 120 (78) in the first note-on and
  // the first release dropped; re-struck close, the note ends at t and 120
  // is struck again; past both, 80 (50) struck with the note released the
  // lead ahead.
  const char* kFolded = "0: 90 3C 78\n300: 80 3C 00\n300: FF 2F 00\n";
  struct Row {
    const char* name;
    int difTt, difDel;
    bool tempo;  // the Set Tempo of 600000 at 0
    uint32_t t;
    std::string out;
  } rows[] = {
      {"window 28, one tick inside", 30, 30, false, 27, kFolded},
      {"window 28, its last tick", 30, 30, false, 28, kFolded},
      {"window 28, one tick past: released 28 ahead, at 1", 30, 30, false, 29,
       "0: 90 3C 64\n1: 80 3C 00\n29: 90 3C 50\n300: 80 3C 00\n300: FF 2F 00\n"},
      {"window 24 at the tempo, its last tick", 30, 30, true, 24,
       "0: FF 51 03 09 27 C0\n" + std::string(kFolded)},
      {"window 24 at the tempo, one tick past", 30, 30, true, 25,
       "0: FF 51 03 09 27 C0\n0: 90 3C 64\n1: 80 3C 00\n25: 90 3C 50\n300: 80 3C 00\n"
       "300: FF 2F 00\n"},
      {"window 9, its last tick", 10, 60, false, 9, kFolded},
      {"window 9, one tick past: re-struck close", 10, 60, false, 10,
       "0: 90 3C 64\n10: 80 3C 00\n10: 90 3C 78\n300: 80 3C 00\n300: FF 2F 00\n"},
      {"lead 57, its last tick: re-struck close", 10, 60, false, 57,
       "0: 90 3C 64\n57: 80 3C 00\n57: 90 3C 78\n300: 80 3C 00\n300: FF 2F 00\n"},
      {"lead 57, one tick past: released at 1", 10, 60, false, 58,
       "0: 90 3C 64\n1: 80 3C 00\n58: 90 3C 50\n300: 80 3C 00\n300: FF 2F 00\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Settings s = StartupSettings();
    s.Dif_tt = r.difTt;
    s.Dif_del = r.difDel;
    std::vector<std::pair<uint32_t, Bytes>> events;
    if (r.tempo) events.push_back({0, kTempo600000});
    events.insert(events.end(), {{0, On(100)}, {r.t, On(80)}, {200, Off()}, {300, Off()}});
    EXPECT_EQ(Convert({At(events)}, s), r.out);
  }
}

TEST(ReStrike, AReleasedKeyIsReleasedAgainOnlyWithinTheLead) {
  // Released at 100 and struck again d ticks later: below the lead of 28
  // the strike's early release at 100 + d - 28 ends the note before its own
  // release, which then finds the key silent; from 28 on the note keeps its
  // own release. At 28 an early release would share the tick of its own
  // release and leave the same file: pass 1's early releases tell. (The first
  // strike's lies at -28.)
  struct Row {
    uint32_t d;
    const char* early;
    const char* out;
  } rows[] = {
      {27, "-28: 80 3C 00\n99: 80 3C 00\n",
       "0: 90 3C 64\n99: 80 3C 00\n127: 90 3C 50\n400: 80 3C 00\n400: FF 2F 00\n"},
      {28, "-28: 80 3C 00\n",
       "0: 90 3C 64\n100: 80 3C 00\n128: 90 3C 50\n400: 80 3C 00\n400: FF 2F 00\n"},
      {29, "-28: 80 3C 00\n",
       "0: 90 3C 64\n100: 80 3C 00\n129: 90 3C 50\n400: 80 3C 00\n400: FF 2F 00\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.d);
    std::vector<Bytes> tracks = {
        At({{0, On(100)}, {100, Off()}, {100 + r.d, On(80)}, {400, Off()}})};
    EXPECT_EQ(RunPass1(tracks, StartupSettings()).early, r.early);
    EXPECT_EQ(Convert(tracks), r.out);
  }
}

TEST(Fold, ReleaseWithVelocityZeroKeepsTheFoldCount) {
  // 60 then 40 give 70 with two folds; a release at 15 leaves the key
  // sounding. Through a note-on of velocity 0 the count stays, so the strike
  // at 20 adds 40 >> 3; a note-off (0x8n) clears it: 40 >> 1.
  struct Row {
    Bytes release;
    const char* out;
  } rows[] = {
      {{0x90, 0x3C, 0x00}, "0: 90 3C 4B\n"},
      {{0x80, 0x3C, 0x00}, "0: 90 3C 5A\n"},
  };
  for (const Row& r : rows) {
    // The folded strikes and the release write no event of their own, so the End of Track stays at
    // 0, the time of the only note written.
    EXPECT_EQ(Convert({Track({{0, On(60)}, {10, On(40)}, {5, r.release}, {5, On(40)}})}),
              std::string(r.out) + "0: FF 2F 00\n");
  }
}

TEST(Fold, SameKeyOnTwoChannelsIsOneKey) {
  // Every channel is written as channel 0, so the second strike folds into the first: 100 + (100
  // >> 2) = 125 (7D).
  EXPECT_EQ(Convert({Track({{0, On(100)}}), Track({{0, On(100, 0x91)}})}),
            "0: 90 3C 7D\n0: FF 2F 00\n");
}

TEST(EarlyOff, ReStruckNoteIsReleasedAheadOfTheStrike) {
  Settings s = StartupSettings();
  Pass1 p = RunPass1({Track({{0, On(100)}, {480, On(100)}, {20, Off()}, {400, Off()}})}, s);
  // Two strikes are open at 500, so that release only lowers the count; the one at 900 closes the
  // key.
  EXPECT_EQ(p.merged, "0: 90 3C 64\n480: 90 3C 64\n900: 80 3C 00\n");
  // Each strike writes a release 28 ticks ahead of itself, whether or not the key sounds. The one
  // at -28 has nothing to end and is missing from the full conversion below.
  EXPECT_EQ(p.early, "-28: 80 3C 00\n452: 80 3C 00\n");
  EXPECT_EQ(Convert({Track({{0, On(100)}, {480, On(100)}, {20, Off()}, {400, Off()}})}),
            "0: 90 3C 64\n452: 80 3C 00\n480: 90 3C 64\n900: 80 3C 00\n900: FF 2F 00\n");

  // Released 20 ticks before the strike: the early release wins.
  std::vector<Bytes> late = {Track({{0, On(100)}, {460, Off()}, {20, On(100)}})};
  // Pass 1 keeps the release at 460. In the full output the early one at 452 has already silenced
  // the key, so 460 is dropped.
  EXPECT_EQ(RunPass1(late, s).merged, "0: 90 3C 64\n460: 80 3C 00\n480: 90 3C 64\n");
  EXPECT_EQ(Convert(late), "0: 90 3C 64\n452: 80 3C 00\n480: 90 3C 64\n480: FF 2F 00\n");
}

TEST(EarlyOff, FirstStrikeNearTheStartLiesBeforeTimeZero) {
  Pass1 p = RunPass1({Track({{10, On(100)}})}, StartupSettings());
  // The time is 10 - 28 = -18, stored as a five-byte delta: 6E holds the low seven bits, and the
  // sign fills the bytes above, so the first is FF and not 8F.
  EXPECT_EQ(p.earlyBytes, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x6E, 0x80, 0x3C, 0x00}));
  EXPECT_EQ(Convert({Track({{10, On(100)}})}), "10: 90 3C 64\n10: FF 2F 00\n");
}

TEST(EarlyOff, CloseReStrikeEndsTheNoteAtItsOwnTime) {
  Settings s = StartupSettings();
  // A strike 40 ticks on is outside the fold window of 28, but its early release would fall at
  // -17, before the note began. The note therefore ends at 40, and the new strike is still raised
  // as a fold would be: 100 + 25 = 125 (7D).
  s.Dif_del = 60;  // 57 ticks
  EXPECT_EQ(Convert({Track({{0, On(100)}, {40, On(100)}})}, s),
            "0: 90 3C 64\n40: 80 3C 00\n40: 90 3C 7D\n40: FF 2F 00\n");
}

TEST(EarlyOff, LeadOfZeroSilencesTheReStrike) {
  Settings s = StartupSettings();
  // Release and re-strike now share tick 100. The output keeps the release and drops the strike,
  // so nothing sounds afterwards.
  s.Dif_del = 0;
  EXPECT_EQ(RunPass1({Track({{0, On(100)}, {100, On(100)}})}, s).early, "100: 80 3C 00\n");
  EXPECT_EQ(Convert({Track({{0, On(100)}, {100, On(100)}})}, s),
            "0: 90 3C 64\n100: 80 3C 00\n100: FF 2F 00\n");
}

TEST(EarlyOff, TempoThatRaisesTheLeadKeepsTheOutputInOrder) {
  // Dif_del 1000 ms is 959 ticks at 120 bpm and 4800 after the tempo of
  // 600 bpm at 2100: the release for the strike at 5000 lies at 200, before
  // the one for 2000 written earlier (1041). It still lands at 200.
  Settings s = StartupSettings();
  s.Dif_del = 1000;
  std::vector<Bytes> tracks = {Track({{0, {0x90, 0x3E, 0x64}},
                                      {1000, On(100)},
                                      {1000, On(100)},
                                      {100, {0xFF, 0x51, 0x03, 0x01, 0x86, 0xA0}},
                                      {2900, {0x90, 0x3E, 0x64}}})};
  // The first strikes of the two keys also have early releases, at -959 and 41, but their keys are
  // silent then and both vanish.
  EXPECT_EQ(Convert(tracks, s),
            "0: 90 3E 64\n200: 80 3E 00\n1000: 90 3C 64\n1041: 80 3C 00\n2000: 90 3C 64\n"
            "2100: FF 51 03 01 86 A0\n5000: 90 3E 64\n5000: FF 2F 00\n");
}

// The excess length is noticed at the other track's event at 4000. If that event is kept, the
// note-off follows it at 4000; if it is dropped, the note-off goes to 3839, the strike plus the
// maximum.
TEST(MaxLength, ForcedNoteOffAfterTheLongestNote) {
  struct Row {
    const char* name;
    Bytes next;  // the other track's event at 4000
    const char* out;
  } rows[] = {
      {"kept event",
       {0xB1, 0x40, 0x7F},
       "0: 90 3C 64\n4000: B0 40 7F\n4000: 80 3C 00\n4000: FF 2F 00\n"},
      {"dropped event", {0xB1, 0x0B, 0x7F}, "0: 90 3C 64\n3839: 80 3C 00\n3839: FF 2F 00\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The note's own release at 5000 finds the key silent and goes.
    EXPECT_EQ(Convert({Track({{0, On(100)}, {5000, Off()}}), Track({{4000, r.next}})}), r.out);
  }
}

TEST(EarlyOffOrder, SortedByTimeEqualTimesInTheirOrder) {
  // A few steps back are mended by moving them; a stream that runs backwards
  // throughout takes the other way. Either way the keys of equal times keep
  // their order.
  for (int count : {6, 3000}) {
    SCOPED_TRACE(count);
    EarlyOffStream early;
    std::vector<std::pair<int32_t, uint8_t>> offs;
    for (int i = 0; i < count; ++i) {
      // Six entries give 0, 10, 20, -5, 40, 50, a single step back. The long run falls from 12000
      // to 6004 in pairs of equal times, whose differing keys reveal a swapped pair.
      int32_t t = count == 6 ? (i == 3 ? -5 : 10 * i) : 4 * (count - i / 2);
      offs.push_back({t, static_cast<uint8_t>(i % 128)});
    }
    for (const auto& [t, key] : offs) {
      // Deltas count from the last entry written, so lastTime must be moved on after each Put;
      // steps back become negative deltas.
      WriteVarLen(early, t - early.lastTime);
      early.Put(0x80, key, 0);
      early.lastTime = t;
    }
    SortEarlyOffs(early);
    std::stable_sort(offs.begin(), offs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    EarlyOffStream expected;
    for (const auto& [t, key] : offs) {
      WriteVarLen(expected, t - expected.lastTime);
      expected.Put(0x80, key, 0);
      expected.lastTime = t;
    }
    EXPECT_EQ(early.Bytes(), expected.Bytes());
    // Sorting must also reset the end time: the long stream was written last at 6004 but ends at
    // 12000 once sorted.
    EXPECT_EQ(early.lastTime, expected.lastTime);
  }
}

TEST(MaxLength, TheLongestNoteAtItsTickAndPastTheWrap) {
  // At 1.25 ms a tick (the tempo at 0), Dif_max in ms held to 13 bits:
  // 4000 is 3200 ticks; 8191 is 6552.8, so 6552; -1 is 8191 again; 8192
  // wraps to 0 and 8197 to 5 ms, 4 ticks. A note struck at 0 and released
  // at 10000; the other track's event at t is kept (a sustain pedal) or
  // dropped (an expression controller). Once the note has sounded its
  // longest, a kept event is followed by the forced release, a dropped one
  // gives its place to it at the tick the note reached its longest.
  const Bytes kKept = {0xB1, 0x40, 0x7F}, kDropped = {0xB1, 0x0B, 0x7F};
  struct Row {
    int difMax;
    uint32_t t;
    bool kept;
    const char* out;
  } rows[] = {
      {4000, 3199, true, "0: 90 3C 64\n3199: B0 40 7F\n10000: 80 3C 00\n10000: FF 2F 00\n"},
      {4000, 3200, true, "0: 90 3C 64\n3200: B0 40 7F\n3200: 80 3C 00\n3200: FF 2F 00\n"},
      {4000, 5000, false, "0: 90 3C 64\n3200: 80 3C 00\n3200: FF 2F 00\n"},
      {8191, 6551, true, "0: 90 3C 64\n6551: B0 40 7F\n10000: 80 3C 00\n10000: FF 2F 00\n"},
      {8191, 6552, true, "0: 90 3C 64\n6552: B0 40 7F\n6552: 80 3C 00\n6552: FF 2F 00\n"},
      {8191, 7000, false, "0: 90 3C 64\n6552: 80 3C 00\n6552: FF 2F 00\n"},
      {-1, 7000, false, "0: 90 3C 64\n6552: 80 3C 00\n6552: FF 2F 00\n"},
      {8192, 100, true, "0: 90 3C 64\n0: 80 3C 00\n100: B0 40 7F\n100: FF 2F 00\n"},
      {8197, 3, true, "0: 90 3C 64\n3: B0 40 7F\n10000: 80 3C 00\n10000: FF 2F 00\n"},
      {8197, 4, true, "0: 90 3C 64\n4: B0 40 7F\n4: 80 3C 00\n4: FF 2F 00\n"},
      {8197, 100, false, "0: 90 3C 64\n4: 80 3C 00\n4: FF 2F 00\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.difMax) + " at " + std::to_string(r.t));
    Settings s = StartupSettings();
    s.Dif_max = r.difMax;
    std::string out = Convert({At({{0, kTempo600000}, {0, On(100)}, {10000, Off()}}),
                               At({{r.t, r.kept ? kKept : kDropped}})},
                              s);
    EXPECT_EQ(out, "0: FF 51 03 09 27 C0\n" + std::string(r.out));
  }
}

TEST(MaxLength, ZeroEndsEveryNoteAtOnce) {
  Settings s = StartupSettings();
  // Each note ends on its own tick, so the release at 20 finds key 60 silent and writes nothing,
  // leaving the End of Track at 10.
  s.Dif_max = 0;
  EXPECT_EQ(Convert({Track({{0, On(100)}, {10, {0x90, 0x3E, 0x50}}, {10, Off()}})}, s),
            "0: 90 3C 64\n0: 80 3C 00\n10: 90 3E 50\n10: 80 3E 00\n10: FF 2F 00\n");
}

TEST(MaxLength, StreamsGrowPastTwiceTheInput) {
  // Every three-byte running-status note-on becomes eight bytes.
  Settings s = StartupSettings();
  s.Dif_max = 0;
  std::vector<Ev> events = {{0, {0x90, 0x00, 0x40}}};
  // Only the first event carries a status byte; these rely on running status. Each takes delta,
  // key and velocity in, and a four-byte note-on plus a four-byte note-off out.
  for (uint8_t k = 1; k < 128; ++k) events.push_back({0, {k, 0x40}});
  std::string out = Convert({Track(events)}, s);
  // 128 note-ons, 128 note-offs and the End of Track, one line each.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2 * 128 + 1);
  EXPECT_NE(out.find("0: 90 7F 40\n0: 80 7F 00\n0: FF 2F 00\n"), std::string::npos);
}

TEST(VolumeZero, NotesOfASilentTrackStillSound) {
  // Track 1 at volume 0 while track 0 holds 127: velocity 0, yet sounding,
  // so its note-off is kept.
  EXPECT_EQ(
      Convert({Track({}), Track({{0, {0xB1, 0x07, 0}}, {0, On(100, 0x91)}, {10, Off(0x81)}})}),
      "0: 90 3C 00\n10: 80 3C 00\n10: FF 2F 00\n");
}

TEST(BrokenInput, DefiniteResults) {
  Settings s = StartupSettings();
  // Adds 96 ticks after the last event that counts. An end at 96 and not 106 thus shows that the
  // broken event at tick 10 did not move the time.
  s.EndTime = 100;
  struct Row {
    const char* name;
    Bytes track;
    const char* out;
  } rows[] = {
      {"key of 128 or more", Track({{0, {0x90, 0x80, 0x64}}, {0, On(100)}}),
       "0: 90 3C 64\n96: FF 2F 00\n"},
      {"data byte of 128 or more", Track({{0, {0xB0, 0x40, 0xFF}}, {0, {0xB0, 0x07, 0x90}}}),
       "96: FF 2F 00\n"},
      {"meta length past the end", Track({{0, On(100)}, {10, {0xFF, 0x51, 0x05, 1, 2}}}),
       "0: 90 3C 64\n96: FF 2F 00\n"},
      {"sysex without F7", Track({{0, On(100)}, {10, {0xF0, 1, 2, 3, 0x00, 0x90, 0x3E, 0x64}}}),
       "0: 90 3C 64\n96: FF 2F 00\n"},
      {"data before any status", Bytes{0x00, 0x3C, 0x64, 0x00, 0x90, 0x3C, 0x64},
       "0: 90 3C 64\n96: FF 2F 00\n"},
      {"tempo 0: lead and maximum at the largest time",
       Track({{0, {0xFF, 0x51, 0x03, 0, 0, 0}}, {0, On(100)}, {20000, Off()}}),
       "0: FF 51 03 00 00 00\n0: 90 3C 64\n20000: 80 3C 00\n268455455: FF 2F 00\n"},
      {"times stop at 0x0FFFFFFF; a negative delta counts as 0",
       [] {
         // The second delta would double the time, but it stays at 268435455. The end time is
         // still added on top: 268435455 + 96 = 268435551.
         Bytes t = Track({{0x0FFFFFFF, {0xB0, 0x40, 0x7F}}, {0x0FFFFFFF, {0xB0, 0x40, 0x00}}});
         Bytes wrap = {0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0xB0, 0x40, 0x01};  // reads as -1
         t.insert(t.end(), wrap.begin(), wrap.end());
         return t;
       }(),
       "268435455: B0 40 7F\n268435455: B0 40 00\n268435455: B0 40 01\n268435551: FF 2F 00\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Convert({r.track}, s), r.out);
  }
}

TEST(EndTime, AddedToTheLastEventOrToTheInputsEnd) {
  std::vector<Bytes> tracks = {Track({{0, On(100)}, {500, Off()}}),
                               Track({{1000, {0xFF, 0x2F, 0x00}}})};
  Settings s = StartupSettings();
  s.EndTime = 100;  // 96 ticks
  EXPECT_EQ(Convert(tracks, s), "0: 90 3C 64\n500: 80 3C 00\n596: FF 2F 00\n");
  // Counts from the input's latest End of Track, at 1000 on the other track, and no longer from
  // the last written event at 500: 1000 + 96 = 1096.
  s.EndT_F = 1;
  EXPECT_EQ(Convert(tracks, s), "0: 90 3C 64\n500: 80 3C 00\n1096: FF 2F 00\n");
  // An End of Track before the last event: counted from that event.
  EXPECT_EQ(Convert({Track({{0, {0xFF, 0x2F, 0x00}}, {500, On(100)}})}, s),
            "500: 90 3C 64\n596: FF 2F 00\n");
}

}  // namespace
}  // namespace quilmo::test
