// MergeOrder against the literal merge scan it stands for: take the event of
// the track whose next event is the earliest, the lower track on equal
// times, and again. On random tracks of every shape (sparse and dense, long
// deltas, thousands of events on one tick, broken events) both give the
// same events in the same order.
#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

#include "engine/merge_order.h"
#include "tests/support/smf_builder.h"

namespace quilmo::test {
namespace {

using Taken = std::tuple<int32_t, int, uint8_t, uint8_t, uint8_t, uint32_t>;

Taken Of(const MergeItem& m) { return {m.time, m.track, m.status, m.d1, m.d2, m.read}; }

std::vector<TrackCursor> Cursors(const std::vector<Bytes>& tracks) {
  std::vector<TrackCursor> cursors(tracks.size());
  for (size_t i = 0; i < tracks.size(); ++i) {
    cursors[i].nextTime = 0;
    cursors[i].start = tracks[i].data();
    cursors[i].end = static_cast<ptrdiff_t>(tracks[i].size()) - 1;
    AdvanceTrack<TimeRule::Forward>(cursors[i]);
  }
  return cursors;
}

std::vector<Taken> LiteralScan(std::vector<TrackCursor> t) {
  std::vector<Taken> out;
  for (;;) {
    int c = -1;
    for (int i = 0; i < static_cast<int>(t.size()); ++i) {
      if (t[i].nextTime != kExhausted && (c < 0 || t[i].nextTime < t[c].nextTime)) c = i;
    }
    if (c < 0) return out;
    MergeItem m;
    m.time = t[c].nextTime;
    m.track = static_cast<uint8_t>(c);
    TrackEvent e = ReadEvent(t[c], t[c].runningStatus);
    m.status = e.status;
    m.d1 = e.d1;
    m.d2 = e.d2;
    m.read = static_cast<uint32_t>(e.afterStatus);
    out.push_back(Of(m));
    AdvanceTrack<TimeRule::Forward>(t[c]);
  }
}

std::vector<Taken> Merged(std::vector<TrackCursor> t) {
  std::vector<Taken> out;
  MergeOrder order(t.data(), static_cast<int>(t.size()));
  for (MergeOrder::Span run = order.Next(); run.begin != run.end; run = order.Next()) {
    for (const MergeItem* m = run.begin; m != run.end; ++m) out.push_back(Of(*m));
  }
  return out;
}

// A random track: its events' deltas drawn from one of a few shapes.
Bytes RandomTrack(std::mt19937& rng, int shape, int events) {
  auto pick = [&rng](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  Bytes body;
  for (int i = 0; i < events; ++i) {
    uint32_t delta = 0;
    switch (shape) {
      case 0:  // dense: mostly 0 and 1
        delta = pick(3) == 0 ? 1 : 0;
        break;
      case 1:  // music-like
        delta = pick(4) == 0 ? 0 : pick(480);
        break;
      case 2:  // sparse: gaps of up to 2^22 ticks
        delta = pick(1u << pick(23));
        break;
      default:  // everything on one tick
        break;
    }
    Bytes d = Vlq(delta);
    body.insert(body.end(), d.begin(), d.end());
    switch (pick(12)) {
      case 0:  // running status: the data bytes alone
        body.push_back(static_cast<uint8_t>(pick(128)));
        body.push_back(static_cast<uint8_t>(pick(128)));
        break;
      case 1:
        body.insert(body.end(), {0xFF, 0x01, 0x02, 'h', 'i'});
        break;
      case 2:
        body.insert(body.end(), {0xF0, 0x7E, 0x01, 0xF7});
        break;
      case 3:
        body.insert(body.end(), {0xC0, static_cast<uint8_t>(pick(128))});
        break;
      case 4:  // a system byte with data, or a data byte of 128 or more
        body.push_back(pick(2) ? 0xF2 : 0x90);
        body.push_back(static_cast<uint8_t>(pick(256)));
        body.push_back(static_cast<uint8_t>(pick(128)));
        break;
      default:
        body.push_back(static_cast<uint8_t>(0x80 + pick(0x70)));
        body.push_back(static_cast<uint8_t>(pick(128)));
        body.push_back(static_cast<uint8_t>(pick(128)));
        break;
    }
  }
  // Now and then a track cut off inside its last event.
  if (pick(4) == 0 && !body.empty()) body.resize(body.size() - 1 - pick(static_cast<uint32_t>(body.size())) % 3);
  return body;
}

TEST(MergeOrder, GivesTheEventsOfTheLiteralScan) {
  std::mt19937 rng(20261224);
  for (int song = 0; song < 300; ++song) {
    SCOPED_TRACE(song);
    int trackCount = 1 + static_cast<int>(rng() % (song % 5 == 0 ? 64 : 8));
    int shape = static_cast<int>(rng() % 4);
    std::vector<Bytes> tracks;
    for (int t = 0; t < trackCount; ++t) {
      // A few songs hold more events on one tick than a window takes.
      int events = shape == 3 ? static_cast<int>(rng() % 300) : static_cast<int>(rng() % 2000);
      tracks.push_back(RandomTrack(rng, rng() % 3 == 0 ? static_cast<int>(rng() % 4) : shape, events));
    }
    std::vector<TrackCursor> cursors = Cursors(tracks);
    std::vector<Taken> want = LiteralScan(cursors);
    std::vector<Taken> got = Merged(cursors);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "event " << i;
  }
}

}  // namespace
}  // namespace quilmo::test
