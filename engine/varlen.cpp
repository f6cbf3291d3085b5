#include "engine/engine.h"

namespace quilmo {

int32_t ReadVarLen(TrackCursor& cursor, bool* complete) {
  // 32-bit arithmetic that wraps: a malformed quantity of five or more bytes
  // gives whatever its low 32 bits say, never undefined behaviour.
  uint32_t value = 0;
  while (cursor.read <= cursor.end) {
    uint8_t b = cursor.start[cursor.read++];
    value = (value << 7) + (b & 0x7Fu);
    if (b < 0x80) {
      if (complete) *complete = true;
      return static_cast<int32_t>(value);
    }
  }
  if (complete) *complete = false;
  return static_cast<int32_t>(value);
}

void WriteVarLen(ByteStream& stream, int32_t value) {
  if (static_cast<uint32_t>(value) < 0x80) {  // most deltas: one byte
    stream.bytes.push_back(static_cast<uint8_t>(value));
    return;
  }
  // Negative values take five bytes and read back exactly; pass 1 writes
  // them only into the early note-off stream, which pass 2 reads itself.
  for (int shift = 28; shift >= 7; shift -= 7) {
    int32_t high = value >> shift;
    if (high != 0) stream.bytes.push_back(static_cast<uint8_t>((high & 0x7F) | 0x80));
  }
  stream.bytes.push_back(static_cast<uint8_t>(value & 0x7F));
}

}  // namespace quilmo
