#include "bench/decode_only.h"

#include <cstring>

namespace quilmo::bench {
namespace {

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A variable-length quantity at t[i], never read past t[size - 1].
uint32_t Quantity(const uint8_t* t, size_t& i, size_t size) {
  uint32_t value = 0;
  while (i < size) {
    uint8_t b = t[i++];
    value = (value << 7) | (b & 0x7Fu);
    if (b < 0x80) break;
  }
  return value;
}

void DecodeTrack(const uint8_t* t, size_t size, Decoded& d) {
  uint64_t sum = 0, events = 0;
  uint8_t status = 0;
  size_t i = 0;
  while (i < size) {
    uint32_t delta = Quantity(t, i, size);
    if (i >= size) break;
    if (t[i] >= 0x80) status = t[i++];
    if (status < 0x80) break;  // a data byte with no status to run on
    if (status < 0xF0) {
      // Channel messages: one data byte for program change and channel
      // pressure, two for the rest.
      size_t n = (status & 0xE0) == 0xC0 ? 1 : 2;
      if (size - i < n) break;
      uint32_t data = n == 1 ? t[i] : uint32_t{t[i]} << 8 | t[i + 1];
      i += n;
      sum += delta + (uint64_t{status} << 32) + data;
      ++events;
      continue;
    }
    // Meta events (type, length, data) and system exclusive messages
    // (length, data) end any running status.
    uint32_t type = 0;
    if (status == 0xFF) {
      if (i >= size) break;
      type = t[i++];
    } else if (status != 0xF0 && status != 0xF7) {
      break;  // no other system message belongs in a file
    }
    uint32_t length = Quantity(t, i, size);
    sum += delta + (uint64_t{status} << 32) + (type << 16) + length;
    status = 0;
    if (size - i < length) break;
    i += length;
    ++events;
  }
  d.checksum = d.checksum * 31 + sum;
  d.events += events;
  d.complete = d.complete && i == size;
}

}  // namespace

Decoded DecodeOnly(const uint8_t* file, size_t size) {
  Decoded d;
  if (size < 14 || std::memcmp(file, "MThd", 4) != 0) {
    d.complete = false;
    return d;
  }
  size_t pos = 8 + size_t{Be32(file + 4)};
  while (pos < size && size - pos >= 8) {
    size_t length = Be32(file + pos + 4);
    bool track = std::memcmp(file + pos, "MTrk", 4) == 0;
    pos += 8;
    if (length > size - pos) length = size - pos;
    if (track) DecodeTrack(file + pos, length, d);
    pos += length;
  }
  return d;
}

}  // namespace quilmo::bench
