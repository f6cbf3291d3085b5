#include "platform/win32/hdrop_source.h"

#include <shellapi.h>

namespace quilmo {

uint32_t HdropSource::Count() { return DragQueryFileA(drop_, 0xFFFFFFFFu, nullptr, 0); }

// DragQueryFileA reports what it copied; the path's whole length, which
// tells the batch whether it fitted, comes from a query without a buffer.
uint32_t HdropSource::Path(uint32_t i, char* slot, uint32_t size) {
  uint32_t length = DragQueryFileA(drop_, i, nullptr, 0);
  DragQueryFileA(drop_, i, slot, size);
  return length;
}

void HdropSource::Finish() { DragFinish(drop_); }

}  // namespace quilmo
