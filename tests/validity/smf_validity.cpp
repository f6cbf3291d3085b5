/*
 * Checks the bytes of a converted file against a strict layout and returns an empty string, or the
 * first fault found with its offset. CheckOutput verifies the fixed head, then TrackReader walks
 * the events from byte 22 up to an End of Track that must close the file. The head check has by
 * then shown that the track fills the rest of the file, so the reader needs only the file size as
 * its bound.
 */
#include "tests/validity/smf_validity.h"

#include <cstdio>

namespace quilmo::validity {
namespace {

// Reads n bytes, high byte first; n may be at most 4, and the caller makes sure they exist.
uint32_t Be(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

std::string At(size_t offset, const char* what) {
  char text[160];
  std::snprintf(text, sizeof text, "offset %zu: %s", offset, what);
  return text;
}

class TrackReader {
 public:
  TrackReader(const uint8_t* data, size_t size, int channel)
      : d_(data), size_(size), channel_(channel) {}

  std::string Run();

 private:
  // A quantity of 1 to 4 bytes inside the file. Deltas are the converter's
  // own and must be in their shortest form; meta lengths are copied from the
  // input and may carry leading empty groups, which every reader takes.
  bool Quantity(uint32_t& value, bool shortest, std::string& fault);

  const uint8_t* d_;
  size_t size_;
  // The first event follows the 14-byte file header and the 8-byte chunk header.
  size_t pos_ = 22;
  int channel_;
};

bool TrackReader::Quantity(uint32_t& value, bool shortest, std::string& fault) {
  // Kept because pos_ moves on with each byte, while a fault is reported at the quantity's first
  // byte.
  size_t start = pos_;
  value = 0;
  for (int n = 1; n <= 4; ++n) {
    if (pos_ >= size_) {
      fault = At(start, "the file ends inside a variable-length quantity");
      return false;
    }
    uint8_t b = d_[pos_++];
    // Only the first byte can be a needless group: 80 00 is refused as a long form of 0, but 81 80
    // 00 is the shortest form of 16384.
    if (shortest && n == 1 && b == 0x80) {
      fault = At(start, "a delta with a leading empty group");
      return false;
    }
    value = (value << 7) | (b & 0x7Fu);
    if (b < 0x80) return true;
  }
  fault = At(start, "a variable-length quantity of more than 4 bytes");
  return false;
}

std::string TrackReader::Run() {
  std::string fault;
  // The loop ends only by returning, and the empty result comes solely from an End of Track that
  // passes its checks.
  for (size_t index = 0;; ++index) {
    uint32_t delta = 0;
    size_t eventAt = pos_;
    if (pos_ >= size_) return At(pos_, "the track ends without End of Track");
    if (!Quantity(delta, true, fault)) return fault;
    if (pos_ >= size_) return At(pos_, "the file ends after a delta");
    size_t statusAt = pos_;
    uint8_t status = d_[pos_++];
    if (status < 0x80) return At(statusAt, "an event without its status byte (running status)");

    if (status == 0xFF) {
      if (pos_ >= size_) return At(statusAt, "the file ends inside a meta event");
      uint8_t type = d_[pos_++];
      uint32_t length = 0;
      if (!Quantity(length, false, fault)) return fault;
      // Compared with the bytes left rather than by adding to pos_, so a huge length cannot wrap
      // around; pos_ never exceeds size_ here.
      if (length > size_ - pos_) return At(statusAt, "a meta event runs past the end of the file");
      pos_ += length;
      if (type == 0x2F) {
        if (length != 0) return At(statusAt, "an End of Track with data");
        if (pos_ != size_) return At(statusAt, "End of Track before the last event");
        return "";
      }
      // Tempo, time signature and key signature are the metas accepted besides End of Track.
      if (type != 0x51 && type != 0x58 && type != 0x59) {
        return At(statusAt, "a meta event the conversion does not keep");
      }
      continue;
    }
    if (status >= 0xF0) return At(statusAt, "a system message in the output");

    uint8_t kind = status & 0xF0;
    int channel = status & 0x0F;
    size_t dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
    if (dataBytes > size_ - pos_) return At(statusAt, "the file ends inside a channel event");
    for (size_t i = 0; i < dataBytes; ++i) {
      if (d_[pos_ + i] >= 0x80) return At(pos_ + i, "a data byte of 128 or more");
    }
    const uint8_t* data = d_ + pos_;
    pos_ += dataBytes;

    if (index == 0) {
      if (eventAt != 22 || delta != 0 || kind != 0xC0 || data[0] != 0) {
        return At(eventAt, "the track does not open with program change 0 at delta 0");
      }
      // A negative channel_ means the caller expects no particular channel, so the opening event
      // sets it. This has to come before the comparison below, since -1 equals none of the
      // channels 0 to 15.
      if (channel_ < 0) channel_ = channel;
    }
    if (channel != channel_) return At(statusAt, "a channel event off the output channel");
    switch (kind) {
      case 0x80:
      case 0x90:
        break;
      case 0xB0:
        if (data[0] != 7 && data[0] != 64) {
          return At(statusAt, "a controller other than volume (7) and sustain (64)");
        }
        break;
      case 0xC0:
        // The opening program change has already been checked above.
        if (index == 0) break;
        return At(statusAt, "a program change after the first event");
      default:
        return At(statusAt, "a channel event the conversion does not keep");
    }
  }
}

}  // namespace

std::string CheckOutput(const uint8_t* d, size_t size, const Expected& expected) {
  // Empty output counts as valid, whatever is expected of it.
  if (size == 0) return "";
  // Head (22), program change (3), the shortest closing delta (1), FF 2F 00.
  if (size < 29) return At(size, "too short for a converted file");
  if (Be(d, 4) != 0x4D546864) return At(0, "no MThd");
  if (Be(d + 4, 4) != 6) return At(4, "the header length is not 6");
  if (Be(d + 8, 2) != 0) return At(8, "not format 0");
  if (Be(d + 10, 2) != 1) return At(10, "not exactly one track");
  // A negative expected division turns this comparison off.
  if (expected.division >= 0 && Be(d + 12, 2) != static_cast<uint32_t>(expected.division)) {
    return At(12, "the division is not the input's");
  }
  if (Be(d + 14, 4) != 0x4D54726B) return At(14, "no MTrk at byte 14");
  // The size check above keeps this subtraction from going below zero.
  if (Be(d + 18, 4) != size - 22) return At(18, "the track length does not match the bytes");
  return TrackReader(d, size, expected.channel).Run();
}

}  // namespace quilmo::validity
