// Small builders for Standard MIDI File fixtures and a reader that renders a
// converted file's events as text, for tests that compare word for word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/settings_vars.h"

namespace quilmo::test {

using Bytes = std::vector<uint8_t>;

struct Ev {
  uint32_t delta;
  Bytes bytes;
};

// A standard variable-length quantity (0..0x0FFFFFFF), written by hand so
// that fixtures do not depend on the code under test.
Bytes Vlq(uint32_t value);

// Track body: each event's delta as a quantity, then its bytes as given.
Bytes Track(const std::vector<Ev>& events);

// A whole file: MThd (length 6, format 1, the track count, division) and one
// MTrk chunk per body.
Bytes Smf(const std::vector<Bytes>& tracks, uint16_t division = 480);

// Settings as every run starts them without a settings file.
Settings StartupSettings();

// The events of a converted file after its 25-byte head, one per line as
// "tick: hex bytes" with absolute ticks; the End of Track included. Checks
// the head's framing and returns "bad file: ..." when it is off.
std::string RenderOutput(const Bytes& file);

// The same for a bare stream of events (delta + bytes with status), as the
// passes write them; negative deltas (five-byte quantities) allowed.
std::string RenderStream(const Bytes& stream);

}  // namespace quilmo::test

namespace quilmo::test {

struct StreamEv {
  int32_t delta;  // may be negative: written as a five-byte quantity
  Bytes bytes;
};

// A bare event stream as the passes write it.
Bytes Stream(const std::vector<StreamEv>& events);

}  // namespace quilmo::test
