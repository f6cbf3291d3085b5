/*
 * Turns event lists into MIDI bytes and event bytes back into text. Track and Stream join each
 * delta to its event's bytes, and the file layout and the quantities come from the bench writers.
 * In the other direction RenderOutput checks a file's fixed head and passes the rest to
 * RenderEvents, which RenderStream calls directly with negative deltas allowed.
 */
#include "tests/support/smf_builder.h"

#include <cstdio>

#include "bench/song_writer.h"

namespace quilmo::test {

Bytes Vlq(uint32_t value) {
  Bytes out;
  bench::AppendVlq(out, value);
  return out;
}

Bytes Track(const std::vector<Ev>& events) {
  Bytes out;
  for (const Ev& e : events) {
    bench::AppendVlq(out, e.delta);
    out.insert(out.end(), e.bytes.begin(), e.bytes.end());
  }
  return out;
}

Bytes Smf(const std::vector<Bytes>& tracks, uint16_t division) {
  return bench::Smf(tracks, division);
}

Settings StartupSettings() {
  Settings s;
  SetDefaults(s);
  ForceStartupValues(s);
  return s;
}

namespace {

// Length of the event with this status whose first byte after the status
// is at p (meta events: type, length, data).
bool EventLength(const uint8_t* p, size_t left, uint8_t status, size_t& length) {
  // The length leaves out the status byte, which the caller has already consumed.
  if (status >= 0x80 && status <= 0xEF) {
    uint8_t type = status & 0xF0;
    length = (type == 0xC0 || type == 0xD0) ? 1 : 2;
    return left >= length;
  }
  if (status != 0xFF || left < 2) return false;
  uint32_t n = 0;
  size_t i = 1;
  // p[0] is the meta type, so the quantity starts at index 1. For 51 03 07 A1 20 the loop stops at
  // i = 1 with n = 3, giving a length of 5.
  for (;; ++i) {
    if (i >= left) return false;
    n = (n << 7) | (p[i] & 0x7Fu);
    if (p[i] < 0x80) break;
  }
  length = i + 1 + n;
  return left >= length;
}

std::string RenderEvents(const uint8_t* p, size_t size, bool allowNegative) {
  std::string out;
  int64_t time = 0;
  size_t i = 0;
  char buf[16];
  while (i < size) {
    uint32_t delta = 0;
    int count = 0;
    for (;;) {
      // A fault is appended to the events rendered so far, so a failed comparison shows how far
      // the reading got.
      if (i >= size) return out + "bad delta";
      uint8_t b = p[i++];
      delta = (delta << 7) | (b & 0x7Fu);
      ++count;
      if (b < 0x80) break;
    }
    if (count > 4 && !allowNegative) return out + "five-byte delta";
    // The cast makes a five-byte quantity signed: FF FF FF FF 7F accumulates to 0xFFFFFFFF and
    // moves the time back by 1.
    time += static_cast<int32_t>(delta);
    if (i >= size || p[i] < 0x80) return out + "missing status";
    uint8_t status = p[i++];
    size_t length = 0;
    if (!EventLength(p + i, size - i, status, length)) return out + "bad event";
    std::snprintf(buf, sizeof buf, "%lld:", static_cast<long long>(time));
    out += buf;
    std::snprintf(buf, sizeof buf, " %02X", status);
    out += buf;
    for (size_t k = 0; k < length; ++k) {
      std::snprintf(buf, sizeof buf, " %02X", p[i + k]);
      out += buf;
    }
    out += "\n";
    i += length;
  }
  return out;
}

}  // namespace

std::string RenderOutput(const Bytes& f) {
  // 22 bytes of headers, 3 of program change and 3 of End of Track; the fixed indexes below rely
  // on this minimum.
  if (f.size() < 28) return "bad file: too short";
  if (Bytes(f.begin(), f.begin() + 4) != Bytes{'M', 'T', 'h', 'd'}) return "bad file: no MThd";
  if (f[8] != 0 || f[9] != 0 || f[10] != 0 || f[11] != 1) return "bad file: not format 0, 1 track";
  if (Bytes(f.begin() + 14, f.begin() + 18) != Bytes{'M', 'T', 'r', 'k'})
    return "bad file: no MTrk";
  uint32_t length = uint32_t{f[18]} << 24 | uint32_t{f[19]} << 16 | uint32_t{f[20]} << 8 | f[21];
  if (length != f.size() - 22) return "bad file: track length";
  if (f[22] != 0 || (f[23] & 0xF0) != 0xC0 || f[24] != 0) return "bad file: no program change";
  if (f[f.size() - 3] != 0xFF || f[f.size() - 2] != 0x2F || f[f.size() - 1] != 0) {
    return "bad file: no End of Track";
  }
  return RenderEvents(f.data() + 25, f.size() - 25, false);
}

std::string RenderStream(const Bytes& stream) {
  return RenderEvents(stream.data(), stream.size(), true);
}

}  // namespace quilmo::test

namespace quilmo::test {

Bytes Stream(const std::vector<StreamEv>& events) {
  Bytes out;
  for (const StreamEv& e : events) {
    if (e.delta >= 0) {
      Bytes d = Vlq(static_cast<uint32_t>(e.delta));
      out.insert(out.end(), d.begin(), d.end());
    } else {
      // Five groups of the 32-bit value, the top one sign-extended.
      int32_t v = e.delta;
      // For -480 this loop writes FF FF FF FC and the last group is 20, which RenderEvents reads
      // back as -480.
      for (int shift = 28; shift >= 7; shift -= 7) {
        out.push_back(static_cast<uint8_t>(((v >> shift) & 0x7F) | 0x80));
      }
      out.push_back(static_cast<uint8_t>(v & 0x7F));
    }
    out.insert(out.end(), e.bytes.begin(), e.bytes.end());
  }
  return out;
}

}  // namespace quilmo::test
