// An independent check of what the converter writes, read straight from the
// Standard MIDI File format: the fuzz targets and the tests hold every
// output against it. It shares no code with the engine's writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quilmo::validity {

// What a given conversion must have produced, where the input decides it.
struct Expected {
  int32_t division = -1;  // bytes 12-13 of the input; -1 when not known
  int channel = -1;       // the output channel 0..15; -1 takes the program change's
};

// "" when the bytes are a good output: nothing at all (a failed job), or a
// format-0 file with one track whose lengths match the bytes; the track
// opens with program change 0 at delta 0, every delta is a 1 to 4 byte
// variable-length quantity, every event has its own status byte on the
// output channel, and only the kinds the conversion keeps appear (note-off,
// note-on, CC7, CC64, tempo, time signature, key signature), FF 2F 00
// closing the track as its last event. Otherwise the first fault found,
// with its byte offset.
std::string CheckOutput(const uint8_t* data, size_t size, const Expected& expected = {});

}  // namespace quilmo::validity
