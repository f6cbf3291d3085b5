// Songs drawn from a seed for the regression tests: well-formed and damaged
// Standard MIDI Files of every shape the converter meets, the same bytes on
// every platform and with every standard library.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/smf_builder.h"

namespace quilmo::test {

struct GeneratedSong {
  std::string name;  // "gen-NNN"
  Bytes bytes;
};

// Song `index` of the set drawn from `seed`. Each song has a generator of its
// own, so any one of them can be made again without the others.
//
// Songs have 0 to 64 tracks (now and then more), header lengths 0, 6, 7 and
// 10, formats 0 to 2, tiny, large and SMPTE divisions; tracks use running
// status and carry notes (overlaps, re-strikes a few ticks apart, long
// notes, note-ons of velocity 0), controllers 7, 10, 64 and others, program
// changes, pitch bend, both pressures, sysex with and without F7, metas of
// every kind (zero and tiny tempos, End of Track with events after it).
// Damaged songs add data bytes of 0x80 and more, system common bytes,
// quantities and meta lengths that run past the track, tracks that claim
// more bytes than the file holds, files cut off anywhere and chunks of other
// types.
GeneratedSong GenerateSong(uint32_t seed, int index);

}  // namespace quilmo::test
