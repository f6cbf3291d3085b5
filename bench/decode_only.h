// The least any conversion has to do: read every event of every track once.
// The benchmarks hold the engine's time against this loop's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quilmo::bench {

struct Decoded {
  uint64_t checksum = 0;  // of everything read, so that no compiler leaves the reading out
  uint64_t events = 0;
  bool complete = true;  // every track read to its last byte
};

// Walks a Standard MIDI File: each track chunk, each delta, status byte
// (running status included), data bytes, meta and system exclusive length.
// Writes nothing.
Decoded DecodeOnly(const uint8_t* file, size_t size);

}  // namespace quilmo::bench
