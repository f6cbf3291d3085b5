#include <algorithm>
#include <cstring>

#include "engine/engine.h"

namespace quilmo {

int32_t ReadVarLen(TrackCursor& cursor, bool* complete) {
  return ReadQuantity(cursor.start, cursor.read, cursor.end, complete);
}

void WriteVarLen(ByteStream& stream, int32_t value) {
  if (static_cast<uint32_t>(value) < 0x80) {  // most deltas: one byte
    stream.Put(static_cast<uint8_t>(value));
    return;
  }
  uint8_t bytes[5];
  size_t n = EncodeVarLen(value, bytes);
  std::memcpy(stream.Extend(n), bytes, n);
}

size_t EncodeVarLen(int32_t value, uint8_t* out) {
  // Negative values take five bytes and read back exactly; pass 1 writes
  // them only into the early note-off stream, which pass 2 reads itself.
  size_t n = 0;
  for (int shift = 28; shift >= 7; shift -= 7) {
    int32_t high = value >> shift;
    if (high != 0) out[n++] = static_cast<uint8_t>((high & 0x7F) | 0x80);
  }
  out[n++] = static_cast<uint8_t>(value & 0x7F);
  return n;
}

void ByteStream::Reserve(size_t n) {
  if (n > capacity_) Grow(n - size_);
}

void ByteStream::Grow(size_t n) {
  // No zeroing: pages that are never written are never touched.
  size_t capacity = std::max(capacity_ + capacity_ / 2, size_ + n);
  std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity]);
  if (size_ > 0) std::memcpy(bigger.get(), buffer_.get(), size_);
  buffer_ = std::move(bigger);
  capacity_ = capacity;
}

void ByteStream::Release() {
  buffer_.reset();
  size_ = 0;
  capacity_ = 0;
}

}  // namespace quilmo
