#include "bench/dense_song.h"

#include <utility>

namespace quilmo::bench {
namespace {

struct Rng {
  uint32_t s;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
};

// A track body being written, with running status where it can.
class TrackWriter {
 public:
  explicit TrackWriter(size_t bytes) { t_.reserve(bytes + 64); }
  size_t size() const { return t_.size(); }

  void Event(uint32_t delta, uint8_t status, uint8_t a, int b = -1) {
    Delta(delta);
    if (status != status_) t_.push_back(status);
    status_ = status;
    t_.push_back(a);
    if (b >= 0) t_.push_back(static_cast<uint8_t>(b));
  }

  void Tempo(uint32_t delta, uint32_t tempo) {
    Delta(delta);
    uint8_t meta[] = {0xFF, 0x51, 0x03, static_cast<uint8_t>(tempo >> 16),
                      static_cast<uint8_t>(tempo >> 8), static_cast<uint8_t>(tempo)};
    t_.insert(t_.end(), meta, meta + 6);
    status_ = 0xFF;
  }

  std::vector<uint8_t> Finish() {
    uint8_t eot[] = {0x00, 0xFF, 0x2F, 0x00};
    t_.insert(t_.end(), eot, eot + 4);
    return std::move(t_);
  }

 private:
  void Delta(uint32_t v) {
    uint8_t g[5];
    int n = 0;
    do {
      g[n++] = static_cast<uint8_t>(v & 0x7F);
      v >>= 7;
    } while (v);
    while (n > 1) t_.push_back(static_cast<uint8_t>(g[--n] | 0x80));
    t_.push_back(g[0]);
  }

  std::vector<uint8_t> t_;
  uint8_t status_ = 0;
};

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
      case 0: t.Event(delta, cc, 7, static_cast<int>(60 + (r >> 20) % 68)); break;
      case 1: t.Event(delta, cc, 10, static_cast<int>((r >> 20) % 128)); break;
      case 2: t.Event(delta, cc, 64, (r >> 20) & 1 ? 127 : 0); break;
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
  std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, kTracks, 0x01, 0xE0};
  for (int i = 0; i < kTracks; ++i) {
    std::vector<uint8_t> b = body(targetBytes / kTracks, i, rng);
    uint32_t n = static_cast<uint32_t>(b.size());
    uint8_t head[] = {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                      static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    f.insert(f.end(), head, head + 8);
    f.insert(f.end(), b.begin(), b.end());
  }
  return f;
}

}  // namespace

std::vector<uint8_t> PhraseSong(size_t targetBytes, uint32_t seed) {
  return Assemble(targetBytes, seed, PhraseBody);
}

std::vector<uint8_t> DenseSong(size_t targetBytes, uint32_t seed) {
  return Assemble(targetBytes, seed, TrackBody);
}

}  // namespace quilmo::bench
