#include "platform/win32/hdrop_source.h"

#include <shellapi.h>

#include <cstring>
#include <string>

#include "platform/win32/wide_path.h"

namespace quilmo {

uint32_t HdropSource::Count() { return DragQueryFileW(drop_, 0xFFFFFFFFu, nullptr, 0); }

// Each path read wide and turned into the program's bytes, so that a name
// outside code page 932 is kept; its whole length tells the batch whether it
// fitted.
uint32_t HdropSource::Path(uint32_t i, char* slot, uint32_t size) {
  UINT units = DragQueryFileW(drop_, i, nullptr, 0);
  std::wstring wide(units + 1, L'\0');
  DragQueryFileW(drop_, i, &wide[0], units + 1);
  wide.resize(units);
  std::string path = ProgramPath(wide.c_str());
  if (size > 0) {
    size_t n = path.size() < size - 1 ? path.size() : size - 1;
    std::memcpy(slot, path.data(), n);
    slot[n] = '\0';
  }
  return static_cast<uint32_t>(path.size());
}

void HdropSource::Finish() { DragFinish(drop_); }

}  // namespace quilmo
