// A large, dense song for the benchmarks: 64 tracks of notes with running
// status, controllers, pitch bend and tempo changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quilmo::bench {

// Phrases that repeat per track, as sequenced music does.
std::vector<uint8_t> PhraseSong(size_t targetBytes, uint32_t seed = 1);

// Every event drawn at random: the worst case for the branch predictor.
std::vector<uint8_t> DenseSong(size_t targetBytes, uint32_t seed = 1);

}  // namespace quilmo::bench
