// What the benchmark's song generators write with: a small random number
// generator, a track body with running status, and the file around bodies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quilmo::bench {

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
    uint8_t bytes[] = {static_cast<uint8_t>(tempo >> 16), static_cast<uint8_t>(tempo >> 8),
                       static_cast<uint8_t>(tempo)};
    Meta(delta, 0x51, bytes, 3);
  }

  // A meta event; the next channel event writes its status again.
  void Meta(uint32_t delta, uint8_t type, const uint8_t* bytes, uint8_t length) {
    Delta(delta);
    uint8_t head[] = {0xFF, type, length};
    t_.insert(t_.end(), head, head + 3);
    t_.insert(t_.end(), bytes, bytes + length);
    status_ = 0xFF;
  }

  // A whole event as it stands, status byte included (a system exclusive
  // message, a channel event that must not use running status).
  void Raw(uint32_t delta, const uint8_t* bytes, size_t length) {
    Delta(delta);
    t_.insert(t_.end(), bytes, bytes + length);
    status_ = bytes[0] < 0xF0 ? bytes[0] : 0xFF;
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

// A format-1 file at 480 ticks per quarter note with one track per body.
std::vector<uint8_t> WithHeader(const std::vector<std::vector<uint8_t>>& bodies);

}  // namespace quilmo::bench
