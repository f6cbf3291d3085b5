// Large songs for the benchmarks, written with running status: dense ones of
// 64 tracks, one as a sequencer writes it, and two single-track worst cases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quilmo::bench {

// Phrases that repeat per track, as sequenced music does.
std::vector<uint8_t> PhraseSong(size_t targetBytes, uint32_t seed = 1);

// Every event drawn at random: the worst case for the branch predictor.
std::vector<uint8_t> DenseSong(size_t targetBytes, uint32_t seed = 1);

// 16 tracks of arranged music: chords, bass, melody, arpeggios, drums, the
// sustain pedal, volume and expression curves and a tempo map.
std::vector<uint8_t> SequencerSong(size_t targetBytes, uint32_t seed = 1);

// One track of empty time signature events (00 FF 58 00), all of them kept.
std::vector<uint8_t> MetaHeavySong(size_t targetBytes);

// One track of note-ons one tick apart in running status: the output is
// 8/3 the size of the input.
std::vector<uint8_t> NoteHeavySong(size_t targetBytes);

}  // namespace quilmo::bench
