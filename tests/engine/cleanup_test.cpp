// Pass 2 on hand-made pass-1 streams: the early note-offs merged in, note
// events that no longer fit removed, everything else passed through.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "tests/support/smf_builder.h"

namespace quilmo::test {
namespace {

// Runs the clean-up merge pass alone, on hand-built streams in place of what pass 1 would leave.
// The helper gives each stream a cursor, runs the pass and returns the merged bytes, which the
// tests compare as text or raw. The shaped stream is track 0 and the early note-offs track 1,
// which settles ties.
const Bytes kOn = {0x90, 0x3C, 0x64};
const Bytes kOff = {0x80, 0x3C, 0x00};

Bytes CleanUp(const Bytes& shaped, const Bytes& early) {
  ConversionState st;
  Settings s = StartupSettings();
  st.params = TakeSnapshot(s);
  st.params.division = 480;
  const Bytes* streams[2] = {&shaped, &early};
  for (int i = 0; i < 2; ++i) {
    TrackCursor& c = st.TrackTable[i];
    c = TrackCursor{};
    c.nextTime = 0;
    c.panFactor = 0;
    c.start = streams[i]->data();
    // The last readable index, not one past it. The cast precedes the subtraction, so an empty
    // stream gives -1, not a wrapped unsigned size.
    c.end = static_cast<ptrdiff_t>(streams[i]->size()) - 1;
  }
  // An early stream under two bytes cannot hold an event, as its delta alone takes one, so it is
  // not merged.
  RunMergePass(st, s, early.size() >= 2 ? 2 : 1, PassMode::CleanUp);
  return st.merged.Bytes();
}

// In the lead-of-0 row both streams have an event on tick 100. The shaped note-on comes first,
// while the note still sounds, and is dropped; then the early note-off ends the note.
TEST(CleanUp, EarlyNoteOffsTakeTheirPlaces) {
  struct Row {
    const char* name;
    Bytes shaped;
    Bytes early;
    const char* out;
  } rows[] = {
      {"re-strike", Stream({{0, kOn}, {480, kOn}, {420, kOff}}), Stream({{452, kOff}}),
       "0: 90 3C 64\n452: 80 3C 00\n480: 90 3C 64\n900: 80 3C 00\n"},
      {"released too late", Stream({{0, kOn}, {460, kOff}, {20, kOn}}), Stream({{452, kOff}}),
       "0: 90 3C 64\n452: 80 3C 00\n480: 90 3C 64\n"},
      {"before time 0 and before its note", Stream({{10, kOn}, {90, kOff}}),
       Stream({{-18, kOff}, {23, kOff}}), "10: 90 3C 64\n100: 80 3C 00\n"},
      {"same tick: the shaped stream first", Stream({{0, kOn}, {5, kOff}, {23, kOn}}),
       Stream({{0, kOff}}), "0: 90 3C 64\n0: 80 3C 00\n28: 90 3C 64\n"},
      {"lead of 0 silences the re-strike", Stream({{0, kOn}, {100, kOn}}), Stream({{100, kOff}}),
       "0: 90 3C 64\n100: 80 3C 00\n"},
      {"velocity 0 still sounds",
       Stream({{0, {0x90, 0x3C, 0x00}}, {10, kOn}, {10, kOff}, {0, kOn}}), Bytes{},
       "0: 90 3C 00\n20: 80 3C 00\n20: 90 3C 64\n"},
      {"controllers and meta pass",
       Stream({{0, {0xB0, 0x07, 0x64}}, {0, {0xFF, 0x51, 0x03, 0, 0, 1}}, {5, {0xB0, 0x40, 0}}}),
       Bytes{}, "0: B0 07 64\n0: FF 51 03 00 00 01\n5: B0 40 00\n"},
      {"nothing from pass 1", Bytes{}, Stream({{10, kOff}}), ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(RenderStream(CleanUp(r.shaped, r.early)), r.out);
  }
}

TEST(CleanUp, WithoutEarlyNoteOffsTheStreamPassesByteForByte) {
  Bytes shaped = Stream({{0, kOn}, {0, {0x80, 0x3C, 0x40}}, {200, {0xFF, 0x59, 0x02, 0, 0}}});
  EXPECT_EQ(CleanUp(shaped, Bytes{0x00}), shaped);
}

}  // namespace
}  // namespace quilmo::test
