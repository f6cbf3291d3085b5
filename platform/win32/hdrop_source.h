// The batch's view of a shell drop: DragQueryFileW for the count and each
// path (as the program's bytes, platform/win32/wide_path.h), DragFinish at
// the end.
#pragma once

#include <windows.h>

#include "platform/drop_source.h"

namespace quilmo {

class HdropSource : public DropSource {
 public:
  explicit HdropSource(HDROP drop) : drop_(drop) {}
  uint32_t Count() override;
  uint32_t Path(uint32_t i, char* slot, uint32_t size) override;
  void Finish() override;

 private:
  HDROP drop_;
};

}  // namespace quilmo
