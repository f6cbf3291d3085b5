// The one song writer of the tests and the benchmark: variable-length
// quantities, chunks, the file around track bodies, and for the benchmark's
// generators a small random number generator and a track body with running
// status. Written here, apart from the engine, so that the songs do not
// depend on the code under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quilmo::bench {

// A standard variable-length quantity (0..0x0FFFFFFF) at the end of out.
inline void AppendVlq(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

// n big-endian bytes of value at the end of out.
inline void AppendBe(std::vector<uint8_t>& out, uint32_t value, int n) {
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A chunk at the end of out: its four-character type, the length it claims
// (the body's own unless told otherwise), then the body.
inline void AppendChunk(std::vector<uint8_t>& out, const char* type, uint32_t claimed,
                        const std::vector<uint8_t>& body) {
  out.insert(out.end(), type, type + 4);
  AppendBe(out, claimed, 4);
  out.insert(out.end(), body.begin(), body.end());
}

// A whole file: MThd of length 6 with the format, the track count and the
// division, then one MTrk chunk per body.
inline std::vector<uint8_t> Smf(const std::vector<std::vector<uint8_t>>& bodies,
                                uint16_t division = 480, uint16_t format = 1) {
  std::vector<uint8_t> f = {'M', 'T', 'h', 'd'};
  AppendBe(f, 6, 4);
  AppendBe(f, format, 2);
  AppendBe(f, static_cast<uint32_t>(bodies.size()), 2);
  AppendBe(f, division, 2);
  for (const std::vector<uint8_t>& b : bodies) {
    AppendChunk(f, "MTrk", static_cast<uint32_t>(b.size()), b);
  }
  return f;
}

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
  void Delta(uint32_t v) { AppendVlq(t_, v); }

  std::vector<uint8_t> t_;
  uint8_t status_ = 0;
};

}  // namespace quilmo::bench
