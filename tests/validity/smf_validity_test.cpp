// The checker must pass what a good conversion writes and name the first
// fault of anything else: a checker that passes everything proves nothing.
#include "tests/validity/smf_validity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bench/song_writer.h"

namespace quilmo::validity {
namespace {

using Bytes = std::vector<uint8_t>;

// A converted file around the given events (after the program change):
// standard head, the track length counted from the bytes.
Bytes File(const Bytes& events, bool programChange = true) {
  // The head takes 14 bytes and the track header 8, so track data starts at offset 22. With the
  // program change at 22 to 24, the first given event has its delta at 25 and its status at 26.
  // Changing this prefix moves the offsets expected below.
  Bytes track = programChange ? Bytes{0x00, 0xC0, 0x00} : Bytes{};
  track.insert(track.end(), events.begin(), events.end());
  return bench::Smf({track}, 480, 0);
}

const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

Bytes Events(Bytes events) {
  events.insert(events.end(), kEnd.begin(), kEnd.end());
  return events;
}

TEST(Validity, PassesGoodFilesAndNamesTheFirstFault) {
  // Deltas carry 7 bits a byte: 83 60 is 3 * 128 + 96 = 480, and FF FF FF 7F is 0x0FFFFFFF, the
  // most that 4 bytes can hold.
  const Bytes kept = {
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo
      0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x59, 0x02, 0x00,
      0x00, 0x00, 0xB0, 0x07, 0x64, 0x00, 0xB0, 0x40, 0x7F, 0x00, 0x90, 0x3C, 0x64,
      0x83, 0x60, 0x80, 0x3C, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x00};  // the longest delta
  Bytes good = File(Events(kept));
  Bytes badLength = good;
  // Byte 21 is the low byte of the big-endian track length at 18 to 21. The track has 3 + 45 + 4 =
  // 52 bytes, so this makes 53 without a carry.
  badLength[21] += 1;
  Bytes format1 = good;
  // The format and the track count are 16-bit fields at 8 and 10. Their low bytes, 9 and 11, are
  // changed, but the fault names the start of the field.
  format1[9] = 1;
  Bytes twoTracks = good;
  twoTracks[11] = 2;
  Bytes longHeader = good;
  longHeader[7] = 7;
  Bytes cut = good;
  // Dropping 6 of the 74 bytes takes End of Track and both data bytes of the last note-on, leaving
  // its status at 67 as the final byte. The track length drops by 6 as well, to 46, or the
  // mismatch at offset 18 would be named instead.
  cut.resize(cut.size() - 6);
  cut[21] -= 6;

  struct Case {
    const char* name;
    Bytes file;
    const char* fault;  // "" for a good file
  };
  // In the running status case the first note ends at 28 and the next delta is at 29, so 3E stands
  // at 30 where a status belongs. The too short case keeps 28 bytes, one fewer than the smallest
  // good file here (22 + 3 + 4).
  const Case cases[] = {
      {"every kept kind", good, ""},
      {"nothing: a failed job", {}, ""},
      {"only the tail", File(kEnd), ""},
      {"five-byte delta", File(Events({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x40})),
       "offset 25: a variable-length quantity of more than 4 bytes"},
      {"delta with a leading empty group", File(Events({0x80, 0x05, 0x90, 0x3C, 0x40})),
       "offset 25: a delta with a leading empty group"},
      {"running status", File(Events({0x00, 0x90, 0x3C, 0x40, 0x00, 0x3E, 0x40})),
       "offset 30: an event without its status byte (running status)"},
      {"another channel", File(Events({0x00, 0x91, 0x3C, 0x40})),
       "offset 26: a channel event off the output channel"},
      {"pan", File(Events({0x00, 0xB0, 0x0A, 0x40})),
       "offset 26: a controller other than volume (7) and sustain (64)"},
      {"pitch bend", File(Events({0x00, 0xE0, 0x00, 0x40})),
       "offset 26: a channel event the conversion does not keep"},
      {"second program change", File(Events({0x00, 0xC0, 0x05})),
       "offset 26: a program change after the first event"},
      {"no program change first", File(Events({0x00, 0x90, 0x3C, 0x40}), false),
       "offset 22: the track does not open with program change 0 at delta 0"},
      {"system exclusive", File(Events({0x00, 0xF0, 0x01, 0xF7})),
       "offset 26: a system message in the output"},
      {"text meta", File(Events({0x00, 0xFF, 0x01, 0x01, 0x41})),
       "offset 26: a meta event the conversion does not keep"},
      {"End of Track not last", File({0x00, 0xFF, 0x2F, 0x00, 0x00, 0x90, 0x3C, 0x40}),
       "offset 26: End of Track before the last event"},
      {"no End of Track", File({0x00, 0x90, 0x3C, 0x40, 0x00, 0x80, 0x3C, 0x00}),
       "offset 33: the track ends without End of Track"},
      {"data byte with the high bit", File(Events({0x00, 0x90, 0xBC, 0x40})),
       "offset 27: a data byte of 128 or more"},
      {"track length off by one", badLength, "offset 18: the track length does not match"},
      {"cut inside an event", cut, "offset 67: the file ends inside a channel event"},
      {"format 1", format1, "offset 8: not format 0"},
      {"two tracks", twoTracks, "offset 10: not exactly one track"},
      {"header length not the input's", longHeader, "offset 4: the header length is not"},
      {"too short", Bytes(good.begin(), good.begin() + 28), "offset 28: too short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string fault = CheckOutput(c.file.data(), c.file.size());
    // Good files need this exact comparison: the prefix test below would cut any fault to zero
    // characters and so accept it.
    if (*c.fault == '\0') {
      EXPECT_EQ(fault, "");
    } else {
      // Only the beginning is compared, so an expected text may stop before details the checker
      // adds. An empty result still fails.
      EXPECT_EQ(fault.substr(0, std::string(c.fault).size()), c.fault) << fault;
    }
  }
}

TEST(Validity, HoldsTheFileToTheInputAndTheOutputChannel) {
  Bytes file = File(Events({0x00, 0x90, 0x3C, 0x40}));
  Expected e;
  e.division = 480;
  e.channel = 0;
  EXPECT_EQ(CheckOutput(file.data(), file.size(), e), "");
  e.division = 96;
  EXPECT_EQ(CheckOutput(file.data(), file.size(), e), "offset 12: the division is not the input's");
  // Put back first, because a wrong division at offset 12 would be named ahead of the channel.
  // With channel 15 the fault then falls on the program change's status at 23, before the note at
  // 26.
  e.division = 480;
  e.channel = 15;
  EXPECT_EQ(CheckOutput(file.data(), file.size(), e),
            "offset 23: a channel event off the output channel");
  e.channel = 0;
  file[7] = 10;  // whatever the input's header said, other readers want 6
  EXPECT_EQ(CheckOutput(file.data(), file.size(), e), "offset 4: the header length is not 6");
}

}  // namespace
}  // namespace quilmo::validity
