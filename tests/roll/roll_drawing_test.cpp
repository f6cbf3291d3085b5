// The piano roll drawn from notes handed over one by one (RollDrawing, what
// `quilmo roll` runs) against the roll of a report that keeps every note
// (RollSvg): the same bytes, or the same refusal, for every generated song
// and for the songs where a note's bar is known only while it still sounds.
#include "roll/roll_svg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "tests/support/smf_builder.h"
#include "tests/support/song_generator.h"

namespace quilmo {
namespace {

using test::Bytes;
using test::Ev;

struct Outcome {
  bool drawn = false;
  std::string text;  // the picture, or the reason
};

Outcome Kept(const Bytes& song, const Settings& settings, const RollPicture& picture) {
  ConversionState state;
  ConversionReport report;
  report.keepNotes = true;
  state.report = &report;
  std::vector<uint8_t> converted;
  ConvertBuffer(state, settings, song.data(), song.size(), converted);
  Outcome o;
  std::string error;
  o.drawn = RollSvg(report, settings, picture, o.text, error);
  if (!o.drawn) o.text = error;
  return o;
}

Outcome Streamed(const Bytes& song, const Settings& settings, const RollPicture& picture) {
  RollDrawing drawing(settings, picture);
  drawing.Measure(song.data(), song.size());
  Outcome o;
  std::string error;
  o.drawn = drawing.Gather(song.data(), song.size(), error);
  if (!o.drawn) {
    o.text = error;
    return o;
  }
  std::vector<size_t> pieces;
  EXPECT_TRUE(drawing.Write([&](const char* data, size_t size) {
    o.text.append(data, size);
    pieces.push_back(size);
    return true;
  }));
  // Pieces of about 64 KiB: a picture is never held whole.
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    EXPECT_GE(pieces[i], 64u << 10);
    EXPECT_LT(pieces[i], (64u << 10) + 4096);
  }
  return o;
}

// The whole song and parts of it: its start, its middle, a sliver, the end.
std::vector<RollPicture> Pictures(const Bytes& song, const Settings& settings) {
  RollDrawing measured(settings, RollPicture{});
  measured.Measure(song.data(), song.size());
  const double length = measured.Length();
  std::vector<RollPicture> pictures(5);
  pictures[1].from = 0, pictures[1].to = length * 0.1;
  pictures[2].from = length * 0.3, pictures[2].to = length * 0.6;
  pictures[3].from = length * 0.5, pictures[3].to = length * 0.5 + 0.01;
  pictures[4].from = length * 0.8, pictures[4].width = 400;
  for (RollPicture& p : pictures) p.name = "song.mid";
  return pictures;
}

void ExpectSame(const Bytes& song, const Settings& settings, const std::string& name) {
  for (const RollPicture& picture : Pictures(song, settings)) {
    SCOPED_TRACE(name + " from " + std::to_string(picture.from) + " to " +
                 std::to_string(picture.to));
    Outcome kept = Kept(song, settings, picture);
    Outcome streamed = Streamed(song, settings, picture);
    EXPECT_EQ(kept.drawn, streamed.drawn);
    EXPECT_TRUE(kept.text == streamed.text) << "the pictures differ";
  }
}

TEST(RollDrawing, SameAsTheRollOfAReportKeptWhole) {
  const Settings settings = test::StartupSettings();
  for (int i = 0; i < 420; ++i) {
    test::GeneratedSong song = test::GenerateSong(20261222, i);
    ExpectSame(song.bytes, settings, song.name);
  }
}

// Notes whose bars are known only while they still sound: a key held
// through the song on one channel while another strikes it, strikes never
// released, a note sounding from before the range on into it, and two notes
// of the output on one key.
TEST(RollDrawing, NotesStillSoundingWhenTheirBarIsKnown) {
  Settings settings = test::StartupSettings();
  std::vector<Ev> held = {{0, {0x90, 60, 100}}};
  std::vector<Ev> strikes;
  for (int i = 0; i < 400; ++i) {
    strikes.push_back({static_cast<uint32_t>(i % 7 == 0 ? 480 : 3), {0x91, 60, 90}});
    strikes.push_back({1, {0x81, 60, 0}});
    strikes.push_back({static_cast<uint32_t>(i % 5), {0x92, static_cast<uint8_t>(60 + i % 3), 70}});
  }
  held.push_back({400 * 480, {0x80, 60, 0}});
  std::vector<Bytes> tracks = {test::Track(held), test::Track(strikes)};
  for (Bytes& t : tracks) t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
  ExpectSame(test::Smf(tracks), settings, "held");
  settings.Dif_max = 200;  // long notes cut: marks where the note still sounds
  ExpectSame(test::Smf(tracks), settings, "held, cut");
}

}  // namespace
}  // namespace quilmo
