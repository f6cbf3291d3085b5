// Variable-length quantities (the writer's long form; the reader is inline in
// engine.h) and the growth of the streams the passes write.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/engine.h"

namespace quilmo {

void WriteLongVarLen(ByteStream& stream, int32_t value) {
  // Negative values take five bytes and read back exactly; pass 1 writes
  // them only into the early note-off stream, which pass 2 reads itself.
  stream.MakeRoom(5);
  for (int shift = 28; shift >= 7; shift -= 7) {
    int32_t high = value >> shift;
    if (high != 0) stream.Append(static_cast<uint8_t>((high & 0x7F) | 0x80));
  }
  stream.Append(static_cast<uint8_t>(value & 0x7F));
}

void ByteStream::Put(const uint8_t* bytes, size_t n) {
  MakeRoom(n);
  // memmove: pass 2 copies meta events from the part of its own buffer it
  // reads, which lies at or after where it writes.
  std::memmove(buffer_.get() + size_, bytes, n);
  size_ += n;
}

const uint8_t* ByteStream::MoveToEnd(size_t room) {
  Reserve(room);
  size_t from = room - size_;
  std::memmove(buffer_.get() + from, buffer_.get(), size_);
  size_ = 0;
  return data() + from;
}

void ByteStream::Reserve(size_t n) {
  if (n > capacity_) Grow(n - size_);
}

void ByteStream::Grow(size_t n) {
  // No zeroing: pages that are never written are never touched.
  size_t capacity = std::max(capacity_ + capacity_ / 2, size_ + n);
  void* bigger = std::realloc(buffer_.get(), capacity);
  if (bigger == nullptr) throw std::bad_alloc();
  (void)buffer_.release();
  buffer_.reset(static_cast<StreamByte*>(bigger));
  capacity_ = capacity;
}

void ByteStream::Free::operator()(StreamByte* p) const { std::free(p); }

void ByteStream::Release() {
  buffer_.reset();
  size_ = 0;
  capacity_ = 0;
}

}  // namespace quilmo
