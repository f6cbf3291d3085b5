// A large song is converted on several threads: tracks decoded apart, the
// merge cut into ranges of time, each range run from a guessed state that
// is checked afterwards. Whatever the number of threads, the output must be
// the very bytes of one thread's run.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "engine/engine.h"
#include "tests/support/smf_builder.h"

namespace quilmo::test {
namespace {

// The standard engine: the same songs on every platform.
struct Rng {
  std::mt19937 engine;
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(engine() % n); }
};

// Songs that give the ranges something to get wrong: the same keys on
// several tracks (folds, close re-strikes, early note-offs), tempo changes
// that move the thresholds and the lead, volume and pan changes, long notes
// for the forced note-offs, events that are only dropped.
struct SongShape {
  const char* name;
  int tracks;
  int eventsPerTrack;
  uint32_t maxDelta;
  int keys;          // how many keys the tracks share
  int holdPercent;   // how often a note is left sounding for a long time
  bool formatZero;   // all in one track
};

std::vector<Bytes> MakeTracks(const SongShape& shape, uint32_t seed) {
  Rng rng{std::mt19937(seed)};
  std::vector<Bytes> bodies;
  for (int t = 0; t < shape.tracks; ++t) {
    std::vector<Ev> ev;
    uint8_t ch = static_cast<uint8_t>(t % 16);
    std::vector<int> sounding(128, 0);
    for (int i = 0; i < shape.eventsPerTrack; ++i) {
      uint32_t delta = rng.Below(shape.maxDelta + 1);
      uint8_t key = static_cast<uint8_t>(48 + rng.Below(static_cast<uint32_t>(shape.keys)));
      switch (rng.Below(40)) {
        case 0: ev.push_back({delta, {static_cast<uint8_t>(0xB0 | ch), 7, static_cast<uint8_t>(40 + rng.Below(88))}}); break;
        case 1: ev.push_back({delta, {static_cast<uint8_t>(0xB0 | ch), 10, static_cast<uint8_t>(rng.Below(128))}}); break;
        case 2: ev.push_back({delta, {static_cast<uint8_t>(0xB0 | ch), 64, static_cast<uint8_t>(rng.Below(2) * 127)}}); break;
        case 3: ev.push_back({delta, {static_cast<uint8_t>(0xE0 | ch), 0, static_cast<uint8_t>(rng.Below(128))}}); break;
        case 4:
          if (t == 0) {
            uint32_t tempo = 150000 + rng.Below(900000);
            ev.push_back({delta, {0xFF, 0x51, 0x03, static_cast<uint8_t>(tempo >> 16),
                                  static_cast<uint8_t>(tempo >> 8), static_cast<uint8_t>(tempo)}});
          } else {
            ev.push_back({delta, {0xF0, 0x01, 0x02, 0xF7}});
          }
          break;
        default:
          if (sounding[key] && rng.Below(100) >= static_cast<uint32_t>(shape.holdPercent)) {
            ev.push_back({delta, {static_cast<uint8_t>((rng.Below(2) ? 0x80 : 0x90) | ch), key, 0}});
            sounding[key] = 0;
          } else {
            ev.push_back({delta, {static_cast<uint8_t>(0x90 | ch), key, static_cast<uint8_t>(1 + rng.Below(127))}});
            sounding[key] = 1;
          }
          break;
      }
    }
    ev.push_back({0, {0xFF, 0x2F, 0x00}});
    bodies.push_back(Track(ev));
  }
  if (shape.formatZero) {
    // The tracks one after the other in a single chunk: times still rise.
    Bytes one;
    for (Bytes& b : bodies) one.insert(one.end(), b.begin(), b.end() - 4);
    one.insert(one.end(), {0x00, 0xFF, 0x2F, 0x00});
    bodies = {one};
  }
  return bodies;
}

Bytes MakeSong(const SongShape& shape, uint32_t seed) { return Smf(MakeTracks(shape, seed), 480); }

// Records for one pass run by hand on `workers` threads, reading the
// given streams (at the given track volumes, when there are any).
void SetUpPass(ConversionState& st, int workers, const std::vector<const Bytes*>& streams,
               const std::vector<int32_t>& volumes = {}) {
  st.params = TakeSnapshot(StartupSettings());
  st.params.division = 480;
  st.workers = workers;
  for (size_t k = 0; k < streams.size(); ++k) {
    TrackCursor& c = st.TrackTable[k];
    c.nextTime = 0;
    if (k < volumes.size()) c.volume = volumes[k];
    c.start = streams[k]->data();
    c.end = static_cast<ptrdiff_t>(streams[k]->size()) - 1;
  }
}

Bytes ConvertOn(int workers, const Settings& s, const Bytes& in) {
  ConversionState state;
  state.workers = workers;
  Bytes out;
  EXPECT_EQ(ConvertBuffer(state, s, in.data(), in.size(), out), ConvertStatus::Ok);
  return out;
}

TEST(Parallel, EveryThreadCountGivesTheSameBytes) {
  const SongShape shapes[] = {
      {"dense, short notes", 12, 3000, 6, 24, 0, false},
      {"long notes held over ranges", 8, 2500, 30, 12, 60, false},
      {"many tracks on few keys", 40, 400, 20, 4, 20, false},
      {"one track", 1, 12000, 8, 30, 10, true},
      {"sparse", 3, 300, 2000, 40, 30, false},
  };
  struct Variant {
    const char* name;
    std::function<void(Settings&)> set;
  } variants[] = {
      {"start-up settings", [](Settings&) {}},
      {"forced note-offs soon", [](Settings& s) { s.Dif_max = 60; }},
      {"no maximum length", [](Settings& s) { s.Dif_max = 0; }},
      {"wide windows", [](Settings& s) { s.Dif_tt = 200; s.Dif_del = 600; }},
      {"percentages, no superposition",
       [](Settings& s) {
         s.CH_MUL = 0;
         s.CH_FM = 1;
         s.CH_VM = 250;
         s.VolSetCH[3] = 1;
         s.CHV[3] = 40;
       }},
      {"channels left out, end time", [](Settings& s) {
         s.ChgSetCH[2] = 0;
         s.ChgSetCH[5] = 0;
         s.EndT_F = 1;
         s.EndTime = 1500;
       }},
  };
  uint32_t seed = 1;
  for (const SongShape& shape : shapes) {
    Bytes in = MakeSong(shape, seed++);
    for (const Variant& v : variants) {
      SCOPED_TRACE(std::string(shape.name) + ", " + v.name);
      Settings s = StartupSettings();
      v.set(s);
      Bytes one = ConvertOn(1, s, in);
      ASSERT_FALSE(one.empty());
      for (int workers : {2, 3, 8}) {
        SCOPED_TRACE(workers);
        EXPECT_EQ(ConvertOn(workers, s, in), one);
      }
    }
  }
}

TEST(Parallel, PassOneFromTrackVolumesOfItsOwn) {
  // Records set up by hand may start the tracks at volumes other than the
  // loudest one; the ranges then replay every volume change in order.
  std::vector<Bytes> tracks = MakeTracks({"", 6, 3000, 6, 20, 10, false}, 7);
  struct Result {
    Bytes merged, early;
    int32_t end;
  } results[2];
  int n = 0;
  std::vector<const Bytes*> streams;
  std::vector<int32_t> volumes;
  for (size_t k = 0; k < tracks.size(); ++k) {
    streams.push_back(&tracks[k]);
    volumes.push_back(static_cast<int32_t>(20 + 20 * k));  // the loudest is 127
  }
  for (int workers : {1, 4}) {
    ConversionState st;
    SetUpPass(st, workers, streams, volumes);
    int32_t end = RunMergePass(st, StartupSettings(), static_cast<int32_t>(tracks.size()), PassMode::Shaping);
    results[n++] = {st.merged.Bytes(), st.earlyOff.Bytes(), end};
  }
  EXPECT_EQ(results[1].merged, results[0].merged);
  EXPECT_EQ(results[1].early, results[0].early);
  EXPECT_EQ(results[1].end, results[0].end);
}

TEST(Parallel, CleanUpPassOnStreamsOutOfOrder) {
  // Pass 2 on streams whose times go back (a test's own streams; the job's
  // are sorted) cannot be cut by time: it runs as one, with any threads.
  Bytes shaped = Stream({{0, {0x90, 60, 100}}, {100, {0x80, 60, 0}}, {50, {0x90, 62, 90}},
                         {100, {0x80, 62, 0}}});
  Bytes early = Stream({{120, {0x80, 62, 0}}, {-70, {0x80, 60, 0}}, {300, {0x80, 61, 0}}});
  Bytes results[2];
  int i = 0;
  for (int workers : {1, 4}) {
    ConversionState st;
    SetUpPass(st, workers, {&shaped, &early});
    RunMergePass(st, StartupSettings(), 2, PassMode::CleanUp);
    results[i++] = st.merged.Bytes();
  }
  EXPECT_EQ(results[1], results[0]);
  EXPECT_FALSE(results[0].empty());
}

}  // namespace
}  // namespace quilmo::test
