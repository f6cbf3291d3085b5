#include "bench/dense_song.h"

#include <utility>

#include "bench/song_writer.h"

namespace quilmo::bench {
namespace {

std::vector<uint8_t> TrackBody(size_t bytes, int index, Rng& rng) {
  TrackWriter t(bytes);
  uint8_t channel = static_cast<uint8_t>(index % 16);
  uint8_t cc = static_cast<uint8_t>(0xB0 | channel);
  uint8_t on = static_cast<uint8_t>(0x90 | channel);
  bool sounding[128] = {};
  while (t.size() < bytes) {
    uint32_t r = rng.Next();
    uint32_t delta = (r >> 8) % 24;
    uint8_t key = static_cast<uint8_t>(36 + (r >> 16) % 48);
    switch (r % 32) {
      case 0:
        t.Event(delta, cc, 7, static_cast<int>(60 + (r >> 20) % 68));
        break;
      case 1:
        t.Event(delta, cc, 10, static_cast<int>((r >> 20) % 128));
        break;
      case 2:
        t.Event(delta, cc, 64, (r >> 20) & 1 ? 127 : 0);
        break;
      case 3:
        t.Event(delta, static_cast<uint8_t>(0xE0 | channel), 0, static_cast<int>((r >> 20) % 128));
        break;
      case 4:
        if (index == 0) {  // tempo changes on the first track
          t.Tempo(delta, 300000 + (r >> 12) % 400000);
          break;
        }
        [[fallthrough]];
      default:
        // A sounding key is released by a note-on of velocity 0.
        t.Event(delta, on, key, sounding[key] ? 0 : static_cast<int>(20 + (r >> 24) % 100));
        sounding[key] = !sounding[key];
        break;
    }
  }
  return t.Finish();
}

// What a sequencer writes for dense music: each track repeats a phrase of
// its own (chords and runs, velocities that follow the phrase), with volume,
// pan and pedal changes at phrase boundaries and a pitch-bend sweep.
std::vector<uint8_t> PhraseBody(size_t bytes, int index, Rng& rng) {
  TrackWriter t(bytes);
  uint8_t channel = static_cast<uint8_t>(index % 16);
  uint8_t phrase[16];
  for (uint8_t& k : phrase) k = static_cast<uint8_t>(36 + rng.Next() % 48);
  uint32_t step = 6 + static_cast<uint32_t>(index % 5) * 3;
  uint8_t on = static_cast<uint8_t>(0x90 | channel);
  uint8_t cc = static_cast<uint8_t>(0xB0 | channel);
  for (uint32_t bar = 0; t.size() < bytes; ++bar) {
    t.Event(0, cc, 7, static_cast<int>(80 + (bar * 7 + static_cast<uint32_t>(index)) % 48));
    t.Event(0, cc, 10, static_cast<int>((bar * 13) % 128));
    t.Event(0, cc, 64, bar % 2 ? 0 : 127);
    if (index == 0 && bar % 4 == 0) t.Tempo(0, 400000 + (bar % 8) * 25000);
    for (int i = 0; i < 16; ++i) {
      uint8_t k = phrase[i];
      uint8_t third = static_cast<uint8_t>(k + 4);
      t.Event(i == 0 ? 0 : 1, on, k, 60 + (i * 5) % 60);
      t.Event(0, on, third, 50 + (i * 3) % 60);
      t.Event(step - 1, on, k, 0);
      t.Event(0, on, third, 0);
    }
    for (int i = 0; i < 8; ++i) t.Event(1, static_cast<uint8_t>(0xE0 | channel), 0, 64 + i * 8);
  }
  return t.Finish();
}

// A 64-track file with one body per track from the given writer.
std::vector<uint8_t> Assemble(size_t targetBytes, uint32_t seed,
                              std::vector<uint8_t> (*body)(size_t, int, Rng&)) {
  constexpr int kTracks = 64;
  Rng rng{seed};
  std::vector<std::vector<uint8_t>> bodies;
  for (int i = 0; i < kTracks; ++i) bodies.push_back(body(targetBytes / kTracks, i, rng));
  return Smf(bodies);
}

}  // namespace

std::vector<uint8_t> MetaHeavySong(size_t targetBytes) {
  // Time signature events with no data bytes: the output keeps every one.
  std::vector<uint8_t> body;
  body.reserve(targetBytes + 4);
  while (body.size() < targetBytes) body.insert(body.end(), {0x00, 0xFF, 0x58, 0x00});
  body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  return Smf({body});
}

std::vector<uint8_t> NoteHeavySong(size_t targetBytes) {
  // Three bytes a note: a delta of one tick and a note-on in running status.
  // Keys come round every 64 ticks, past the same-note window, so no strike
  // is folded, and each one's early note-off is written as well.
  std::vector<uint8_t> body = {0x00, 0x90, 60, 100};
  body.reserve(targetBytes + 4);
  for (uint32_t i = 1; body.size() < targetBytes; ++i) {
    body.insert(body.end(),
                {0x01, static_cast<uint8_t>(32 + i % 64), static_cast<uint8_t>(40 + i % 80)});
  }
  body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  return Smf({body});
}

std::vector<uint8_t> PhraseSong(size_t targetBytes, uint32_t seed) {
  return Assemble(targetBytes, seed, PhraseBody);
}

std::vector<uint8_t> DenseSong(size_t targetBytes, uint32_t seed) {
  return Assemble(targetBytes, seed, TrackBody);
}

}  // namespace quilmo::bench
