// A set of dropped files: how many, and each full path in the order of the
// drop. The batch reads it; the window program feeds it from DragQueryFileW
// (win32/hdrop_source.h), the command line from its arguments, the tests
// from a list.
#pragma once

#include <cstdint>

namespace quilmo {

class DropSource {
 public:
  virtual ~DropSource() = default;
  // The number of dropped paths.
  virtual uint32_t Count() = 0;
  // Copies path i (0 .. Count() - 1) into slot, at most size - 1 bytes and a
  // terminating NUL, and returns the path's whole length in bytes without
  // the NUL. A result of size or more means the path did not fit.
  virtual uint32_t Path(uint32_t i, char* slot, uint32_t size) = 0;
  // Called once when the batch ends, whichever way it ends.
  virtual void Finish() = 0;
};

}  // namespace quilmo
