// The benchmark's yardsticks must be right before its numbers mean
// anything: the decode loop reads every event of a file and nothing more,
// and every song is a well-formed file of the size asked for that the
// engine converts whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/decode_only.h"
#include "bench/dense_song.h"
#include "engine/engine.h"
#include "tests/support/smf_builder.h"

namespace quilmo::bench {
namespace {

using test::Bytes;
using test::Ev;
using test::Smf;
using test::Track;

TEST(DecodeOnlyTest, CountsEveryEventOfEveryTrack) {
  Bytes first = Track({{0, {0x90, 60, 100}},
                       {10, {62, 90}},  // running status
                       {0, {0xC0, 5}},  // one data byte
                       {0, {0xD0, 40}},
                       {200, {0x80, 60, 0}},
                       {0, {0xFF, 0x01, 3, 'a', 'b', 'c'}},
                       {0, {0xF0, 3, 0x7E, 0x7F, 0xF7}},
                       {0, {0xB0, 64, 127}},
                       {0, {0xFF, 0x2F, 0}}});
  Bytes second = Track({{0x4000, {0xE0, 0, 64}}, {0, {0xFF, 0x2F, 0}}});
  Bytes file = Smf({first, second});
  Decoded d = DecodeOnly(file.data(), file.size());
  EXPECT_TRUE(d.complete);
  EXPECT_EQ(d.events, 11u);

  // Another data byte changes the checksum.
  Bytes changed = file;
  changed[changed.size() - 6] ^= 1;
  EXPECT_NE(DecodeOnly(changed.data(), changed.size()).checksum, d.checksum);
}

TEST(DecodeOnlyTest, StopsAtTheEndOfTheBytes) {
  struct Case {
    const char* name;
    Bytes track;
  } cases[] = {
      {"event cut short", {0x00, 0x90, 60}},
      {"meta longer than the track", {0x00, 0xFF, 0x01, 0x10, 'a'}},
      {"data byte with no status", {0x00, 0x40, 0x40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = Smf({c.track});
    EXPECT_FALSE(DecodeOnly(file.data(), file.size()).complete);
  }
  Bytes file = Smf({Track({{0, {0x90, 60, 100}}})});
  file.resize(file.size() - 1);  // the chunk claims a byte more than the file holds
  EXPECT_FALSE(DecodeOnly(file.data(), file.size()).complete);
}

TEST(BenchSongsTest, WellFormedOfTheSizeAskedAndConvertedWhole) {
  constexpr size_t kTarget = 256 << 10;
  struct Case {
    const char* name;
    Bytes song;
    double minOutputRatio, maxOutputRatio;  // output size / input size
  } cases[] = {
      {"stress", DenseSong(kTarget), 0.1, 1.0},
      {"phrase", PhraseSong(kTarget), 0.1, 1.0},
      {"sequencer", SequencerSong(kTarget), 0.1, 1.0},
      // Every time signature stays; each note-on gains its early note-off.
      {"meta-heavy", MetaHeavySong(kTarget), 0.99, 1.01},
      {"note-heavy", NoteHeavySong(kTarget), 2.6, 2.7},
  };
  Settings settings = test::StartupSettings();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_GE(c.song.size(), kTarget);
    EXPECT_LE(c.song.size(), kTarget + kTarget / 16);
    Decoded d = DecodeOnly(c.song.data(), c.song.size());
    EXPECT_TRUE(d.complete);
    EXPECT_GT(d.events, c.song.size() / 8);
    ConversionState state;
    std::vector<uint8_t> out;
    ASSERT_EQ(ConvertBuffer(state, settings, c.song.data(), c.song.size(), out), ConvertStatus::Ok);
    double ratio = static_cast<double>(out.size()) / static_cast<double>(c.song.size());
    EXPECT_GE(ratio, c.minOutputRatio);
    EXPECT_LE(ratio, c.maxOutputRatio);
  }
}

TEST(BenchSongsTest, SequencerSongHasSixteenTracksAllPlaying) {
  Bytes song = SequencerSong(512 << 10);
  ASSERT_GE(song.size(), 14u);
  EXPECT_EQ(song[11], 16);
  // Chunks follow one another to the end of the file, each ends with its End
  // of Track, and every instrument track plays: none is left near empty.
  size_t pos = 14;
  for (int i = 0; i < 16; ++i) {
    ASSERT_LE(pos + 8, song.size());
    size_t length = size_t{song[pos + 4]} << 24 | size_t{song[pos + 5]} << 16 |
                    size_t{song[pos + 6]} << 8 | song[pos + 7];
    pos += 8 + length;
    EXPECT_GT(length, i == 0 ? 100u : 8000u) << "track " << i;
    EXPECT_EQ(song[pos - 3], 0xFF);
    EXPECT_EQ(song[pos - 2], 0x2F);
  }
  EXPECT_EQ(pos, song.size());
}

}  // namespace
}  // namespace quilmo::bench
