// The walk of quilmo dump and its three outputs, called in memory: whole and
// damaged files into the listing, the records of midicsv and the JSON,
// compared word for word with what each must write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "dump/dump.h"
#include "dump/dump_sinks.h"
#include "tests/support/smf_builder.h"

namespace quilmo {
namespace {

using test::Bytes;
using test::Smf;
using test::Track;

// What a sink handed on, by where it goes.
struct Dumped {
  bool whole = false;
  std::string out;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  size_t largestPiece = 0;
};

template <class Sink>
Dumped Dump(const Bytes& file, Language language = Language::English) {
  Dumped d;
  DumpOutput out{language, "f.mid",
                 [&d](const std::string& piece) {
                   d.out += piece;
                   d.largestPiece = std::max(d.largestPiece, piece.size());
                 },
                 [&d](const std::string& line) { d.errors.push_back(line); },
                 [&d](const std::string& line) { d.warnings.push_back(line); }};
  Sink sink(std::move(out));
  d.whole = DumpFile(file.data(), file.size(), language, sink);
  return d;
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using Lines = std::vector<std::string>;

// One file and what each output makes of it.
struct Case {
  const char* name;
  Bytes file;
  bool whole;
  std::string listing;
  std::string csv;
  Lines csvErrors;
  std::string json;
};

// A name, a tempo, a note struck and released under running status.
Bytes WholeSong() {
  return Smf({Track({{0, {0xFF, 0x03, 4, 'L', 'e', 'a', 'd'}},
                     {0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}},
                     {0, {0x90, 60, 100}},
                     {96, {60, 0}},
                     {0, {0xFF, 0x2F, 0}}})},
             96);
}

// Track 0 (body at 22): a note, then at 27 a meta event claiming 3 bytes
// with 2 left. Track 1 (body at 40): a program change, a meta event, which
// ends running status, and at 48 data bytes under none. The header
// announces 3 tracks.
Bytes DamagedSong() {
  Bytes file = Smf({Track({{0, {0x90, 60, 100}}, {10, {0xFF, 0x01, 3, 'A', 'B'}}}),
                    Track({{0, {0xC0, 1}}, {0, {0xFF, 0x01, 0}}, {0, {0x3E, 0x40}},
                           {0, {0xFF, 0x2F, 0}}})});
  file[11] = 3;
  return file;
}

// A chunk that is no track (body at 22), a track (body at 32), and three
// bytes too few for a chunk's head at 36.
Bytes ChunksSong() {
  Bytes file = Smf({Track({{0, {0xFF, 0x2F, 0}}})});
  file.insert(file.begin() + 14, {'X', 'F', 'I', 'H', 0, 0, 0, 2, 'a', 'b'});
  return Cat(file, {'M', 'T', 'r'});
}

const Case kCases[] = {
    {"whole", WholeSong(), true,
     "MThd: length 6, format 1, 1 track, division 96 (96 ticks per quarter note)\n"
     "\n"
     "MTrk 0: 26 bytes at offset 22\n"
     "      tick     delta  status  event\n"
     "         0         0  FF      track name       \"Lead\"\n"
     "         0         0  FF      tempo            500000 us per quarter note (120.00 bpm)\n"
     "         0         0  90      note on          ch  1  key  60  velocity 100\n"
     "        96        96  (90)    note on          ch  1  key  60  velocity   0\n"
     "        96         0  FF      end of track\n",
     "0, 0, Header, 1, 1, 96\n"
     "1, 0, Start_track\n"
     "1, 0, Title_t, \"Lead\"\n"
     "1, 0, Tempo, 500000\n"
     "1, 0, Note_on_c, 0, 60, 100\n"
     "1, 96, Note_on_c, 0, 60, 0\n"
     "1, 96, End_track\n"
     "0, 0, End_of_file\n",
     {},
     "{\"format\": 1, \"tracks\": 1, \"division\": 96, \"chunks\": [\n"
     "    {\"track\": 0, \"offset\": 22, \"length\": 26, \"events\": [\n"
     "      {\"tick\": 0, \"delta\": 0, \"status\": 255, \"running\": false, \"kind\": \"meta\", "
     "\"type\": 3, \"text\": \"Lead\", \"data\": [76,101,97,100]},\n"
     "      {\"tick\": 0, \"delta\": 0, \"status\": 255, \"running\": false, \"kind\": \"meta\", "
     "\"type\": 81, \"data\": [7,161,32]},\n"
     "      {\"tick\": 0, \"delta\": 0, \"status\": 144, \"running\": false, "
     "\"kind\": \"note_on\", \"channel\": 1, \"data\": [60,100]},\n"
     "      {\"tick\": 96, \"delta\": 96, \"status\": 144, \"running\": true, "
     "\"kind\": \"note_on\", \"channel\": 1, \"data\": [60,0]},\n"
     "      {\"tick\": 96, \"delta\": 0, \"status\": 255, \"running\": false, \"kind\": \"meta\", "
     "\"type\": 47, \"data\": []}]}\n"
     "  ],\n"
     "  \"damage\": [],\n"
     "  \"whole\": true\n"
     "}\n"},
    {"a meta event past its track's end, data bytes after a meta event, tracks fewer than "
     "announced",
     DamagedSong(), false,
     "MThd: length 6, format 1, 3 tracks, division 480 (480 ticks per quarter note)\n"
     "\n"
     "MTrk 0: 10 bytes at offset 22\n"
     "      tick     delta  status  event\n"
     "         0         0  90      note on          ch  1  key  60  velocity 100\n"
     "  damaged at offset 27 (0x1B): meta event of 3 bytes, 2 left in the track\n"
     "\n"
     "MTrk 1: 14 bytes at offset 40\n"
     "      tick     delta  status  event\n"
     "         0         0  C0      program change   ch  1  program   1\n"
     "         0         0  FF      text             \"\"\n"
     "  damaged at offset 48 (0x30): data byte 3E with no status in force\n"
     "\n"
     "the header announces 3 tracks, the file holds 2\n",
     "0, 0, Header, 1, 3, 480\n"
     "1, 0, Start_track\n"
     "1, 0, Note_on_c, 0, 60, 100\n"
     "2, 0, Start_track\n"
     "2, 0, Program_c, 0, 1\n"
     "2, 0, Text_t, \"\"\n"
     "0, 0, End_of_file\n",
     {"damaged at offset 27 (0x1B): meta event of 3 bytes, 2 left in the track",
      "damaged at offset 48 (0x30): data byte 3E with no status in force",
      "the header announces 3 tracks, the file holds 2"},
     "{\"format\": 1, \"tracks\": 3, \"division\": 480, \"chunks\": [\n"
     "    {\"track\": 0, \"offset\": 22, \"length\": 10, \"events\": [\n"
     "      {\"tick\": 0, \"delta\": 0, \"status\": 144, \"running\": false, "
     "\"kind\": \"note_on\", \"channel\": 1, \"data\": [60,100]}]},\n"
     "    {\"track\": 1, \"offset\": 40, \"length\": 14, \"events\": [\n"
     "      {\"tick\": 0, \"delta\": 0, \"status\": 192, \"running\": false, "
     "\"kind\": \"program_change\", \"channel\": 1, \"data\": [1]},\n"
     "      {\"tick\": 0, \"delta\": 0, \"status\": 255, \"running\": false, \"kind\": \"meta\", "
     "\"type\": 1, \"text\": \"\", \"data\": []}]}\n"
     "  ],\n"
     "  \"damage\": [{\"offset\": 27, \"what\": \"meta event of 3 bytes, 2 left in the track\"}, "
     "{\"offset\": 48, \"what\": \"data byte 3E with no status in force\"}],\n"
     "  \"whole\": false\n"
     "}\n"},
    {"a chunk that is no track, bytes too few for a chunk", ChunksSong(), false,
     "MThd: length 6, format 1, 1 track, division 480 (480 ticks per quarter note)\n"
     "\n"
     "chunk \"XFIH\": 2 bytes at offset 22, not a track, skipped\n"
     "\n"
     "MTrk 0: 4 bytes at offset 32\n"
     "      tick     delta  status  event\n"
     "         0         0  FF      end of track\n"
     "\n"
     "  damaged at offset 36 (0x24): 3 bytes at the end of the file, too few for a chunk\n",
     "0, 0, Header, 1, 1, 480\n"
     "1, 0, Start_track\n"
     "1, 0, End_track\n"
     "0, 0, End_of_file\n",
     {"damaged at offset 36 (0x24): 3 bytes at the end of the file, too few for a chunk",
      "csvmidi would not rebuild this file from the listing: offset 14 (0xE): the chunk \"XFIH\", "
      "which is no track"},
     "{\"format\": 1, \"tracks\": 1, \"division\": 480, \"chunks\": [\n"
     "    {\"track\": 0, \"offset\": 32, \"length\": 4, \"events\": [\n"
     "      {\"tick\": 0, \"delta\": 0, \"status\": 255, \"running\": false, \"kind\": \"meta\", "
     "\"type\": 47, \"data\": []}]}\n"
     "  ],\n"
     "  \"damage\": [{\"offset\": 36, \"what\": \"3 bytes at the end of the file, too few for a "
     "chunk\"}],\n"
     "  \"whole\": false\n"
     "}\n"},
    {"no song", {'h', 'e', 'l', 'l', 'o'}, false, "", "",
     {"f.mid: not a Standard MIDI File: it begins with 68 65 6C 6C 6F"},
     "{\"format\": null, \"tracks\": null, \"division\": null, \"chunks\": [],\n"
     "  \"damage\": [{\"offset\": 0, \"what\": \"not a Standard MIDI File: it begins with 68 65 "
     "6C 6C 6F\"}],\n"
     "  \"whole\": false\n"
     "}\n"},
    {"a header cut short", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, false,
     "MThd: length 6\n"
     "  damaged at offset 8 (0x8): the file ends inside the header\n",
     "", {"damaged at offset 8 (0x8): the file ends inside the header"},
     "{\"format\": null, \"tracks\": null, \"division\": null, \"chunks\": [],\n"
     "  \"damage\": [{\"offset\": 8, \"what\": \"the file ends inside the header\"}],\n"
     "  \"whole\": false\n"
     "}\n"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EachOutput : public testing::TestWithParam<Case> {};

TEST_P(EachOutput, WritesWhatItMust) {
  const Case& c = GetParam();
  Dumped listing = Dump<DumpListing>(c.file);
  EXPECT_EQ(listing.out, c.listing);
  // The listing says damage among its lines; only a file that is no song
  // is a line on standard error.
  EXPECT_EQ(listing.errors, c.listing.empty() ? c.csvErrors : Lines());
  EXPECT_EQ(listing.whole, c.whole);

  Dumped csv = Dump<DumpCsv>(c.file);
  EXPECT_EQ(csv.out, c.csv);
  EXPECT_EQ(csv.errors, c.csvErrors);
  EXPECT_EQ(csv.whole, c.whole);

  Dumped json = Dump<DumpJson>(c.file);
  EXPECT_EQ(json.out, c.json);
  EXPECT_EQ(json.errors, c.listing.empty() ? c.csvErrors : Lines());
  EXPECT_EQ(json.whole, c.whole);
  EXPECT_TRUE(listing.warnings.empty() && csv.warnings.empty() && json.warnings.empty());
}

// The case's name in test names: its letters and digits, "_" for a space.
std::string CaseName(const testing::TestParamInfo<Case>& param) {
  std::string name;
  for (const char* p = param.param.name; *p; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    if (*p == ' ') name += '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Dump, EachOutput, testing::ValuesIn(kCases), CaseName);

// A file whole in every byte but holding fewer tracks than its header
// announces is no whole file, though nothing in it is damaged.
TEST(Dump, FewerTracksThanAnnounced) {
  Bytes file = WholeSong();
  file[11] = 2;
  Dumped listing = Dump<DumpListing>(file);
  EXPECT_FALSE(listing.whole);
  EXPECT_EQ(listing.out.substr(listing.out.rfind("\n\n")),
            "\n\nthe header announces 2 tracks, the file holds 1\n");
  Dumped csv = Dump<DumpCsv>(file);
  EXPECT_FALSE(csv.whole);
  EXPECT_EQ(csv.errors, Lines({"the header announces 2 tracks, the file holds 1"}));
  Dumped json = Dump<DumpJson>(file);
  EXPECT_FALSE(json.whole);
  EXPECT_EQ(json.out.substr(json.out.rfind("  ]")),
            "  ],\n  \"damage\": [],\n  \"whole\": false\n}\n");
}

// csvmidi writes a status byte wherever one can run on, or with -x never:
// a file written the second way is rebuilt by -x (said as a warning), one
// that does both by neither, and so its records are no whole file however
// whole the listing finds it.
TEST(DumpCsv, RunningStatusUsedOneWayOrBoth) {
  const Bytes every =
      Smf({Track({{0, {0x90, 60, 100}}, {0, {0x90, 60, 0}}, {0, {0xFF, 0x2F, 0}}})});
  Dumped d = Dump<DumpCsv>(every);
  EXPECT_TRUE(d.whole);
  EXPECT_EQ(d.errors, Lines());
  EXPECT_EQ(d.warnings, Lines({"f.mid: csvmidi -x rebuilds this file from the listing (it writes "
                               "every status byte), csvmidi alone would not"}));

  const Bytes both = Smf({Track({{0, {0x90, 60, 100}},
                                 {0, {60, 0}},
                                 {0, {0x90, 62, 1}},
                                 {0, {0x90, 62, 0}},
                                 {0, {0xFF, 0x2F, 0}}})});
  d = Dump<DumpCsv>(both);
  EXPECT_FALSE(d.whole);
  EXPECT_EQ(d.warnings, Lines());
  EXPECT_EQ(d.errors, Lines({"csvmidi would not rebuild this file from the listing: offset 0 "
                             "(0x0): running status used in some places and not in others"}));
  EXPECT_TRUE(Dump<DumpListing>(both).whole);
  EXPECT_TRUE(Dump<DumpJson>(both).whole);
}

// Bytes after a track's end of track: the listing says it leaves them out,
// the records cannot hold them.
TEST(DumpListing, BytesAfterTheEndOfTrack) {
  const Bytes file = Smf({Track({{0, {0xFF, 0x2F, 0}}, {0, {0x90, 1, 1}}})});
  Dumped listing = Dump<DumpListing>(file);
  EXPECT_TRUE(listing.whole);
  EXPECT_NE(listing.out.find("         0         0  FF      end of track\n"
                             "  4 bytes after the end of track, not listed\n"),
            std::string::npos)
      << listing.out;
  Dumped csv = Dump<DumpCsv>(file);
  EXPECT_FALSE(csv.whole);
  EXPECT_EQ(csv.errors, Lines({"csvmidi would not rebuild this file from the listing: offset 26 "
                               "(0x1A): 4 bytes after the end of track"}));
}

// The words are those of the language the walk and the sink are given.
TEST(DumpListing, SpeaksTheLanguageItIsGiven) {
  Bytes file = WholeSong();
  file.resize(file.size() - 1);  // the end of track's length cut off
  Dumped d = Dump<DumpListing>(file, Language::Japanese);
  EXPECT_EQ(d.out.substr(0, d.out.find('\n')),
            "MThd: 長さ 6, フォーマット 1, トラック数 1, 分解能 96 (四分音符 96 ティック)");
  EXPECT_NE(d.out.find("  オフセット 14 (0xE) で破損: チャンクの長さは 26 バイト, "
                       "ファイルの残りは 25 バイト\n"),
            std::string::npos)
      << d.out;
}

// A long text goes out in pieces of about 64 KiB, never held whole.
TEST(DumpJson, LongTextInPieces) {
  Bytes text(1u << 20, 'a');
  Bytes meta = Cat({0xFF, 0x01}, Cat(test::Vlq(static_cast<uint32_t>(text.size())), text));
  Dumped d = Dump<DumpJson>(Smf({Track({{0, meta}, {0, {0xFF, 0x2F, 0}}})}));
  EXPECT_TRUE(d.whole);
  EXPECT_GT(d.out.size(), 2 * text.size());  // the text, then its bytes as numbers
  EXPECT_LE(d.largestPiece, 65u << 10);
  EXPECT_NE(d.out.find("\"text\": \"aaaa"), std::string::npos);
  EXPECT_NE(d.out.find("97,97]},\n"), std::string::npos);
}

}  // namespace
}  // namespace quilmo
