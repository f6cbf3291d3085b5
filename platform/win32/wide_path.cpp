#include "platform/win32/wide_path.h"

#include <windows.h>

#include <mutex>
#include <vector>

namespace quilmo {
namespace {

constexpr wchar_t kFirstSlot = 0xE000;  // F040 in code page 932
constexpr size_t kSlots = 0xE758 - 0xE000;

// The characters given a user-defined character so far, by slot. A
// user-defined character that a name holds itself gets a slot too, so that
// no two characters ever share one.
struct Slots {
  std::mutex lock;
  std::vector<std::wstring> given;
};

Slots& TheSlots() {
  static Slots slots;
  return slots;
}

bool IsSlot(wchar_t c) { return c >= kFirstSlot && c < kFirstSlot + kSlots; }

// The code page 932 bytes of one character (one or two UTF-16 units); false
// when the code page has none for it or only a user-defined one.
bool ToCp932(const wchar_t* c, int units, std::string& out) {
  if (units == 1 && IsSlot(c[0])) return false;
  char bytes[4];
  BOOL lost = FALSE;
  int n =
      WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, c, units, bytes, sizeof bytes, nullptr, &lost);
  if (n <= 0 || lost) return false;
  out.append(bytes, static_cast<size_t>(n));
  return true;
}

}  // namespace

std::string ProgramPath(const wchar_t* wide) {
  Slots& slots = TheSlots();
  std::lock_guard<std::mutex> hold(slots.lock);
  std::string out;
  for (const wchar_t* p = wide; *p;) {
    int units = (*p >= 0xD800 && *p <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) ? 2 : 1;
    if (!ToCp932(p, units, out)) {
      std::wstring c(p, static_cast<size_t>(units));
      size_t slot = 0;
      while (slot < slots.given.size() && slots.given[slot] != c) ++slot;
      if (slot == slots.given.size()) {
        if (slot == kSlots) {
          out += '?';  // more such characters than the code page has room for
          p += units;
          continue;
        }
        slots.given.push_back(c);
      }
      char bytes[4];
      wchar_t stand = static_cast<wchar_t>(kFirstSlot + slot);
      int n = WideCharToMultiByte(932, 0, &stand, 1, bytes, sizeof bytes, nullptr, nullptr);
      out.append(bytes, static_cast<size_t>(n > 0 ? n : 0));
    }
    p += units;
  }
  return out;
}

std::wstring RealCharacter(wchar_t c) {
  Slots& slots = TheSlots();
  std::lock_guard<std::mutex> hold(slots.lock);
  size_t slot = IsSlot(c) ? static_cast<size_t>(c - kFirstSlot) : kSlots;
  return slot < slots.given.size() ? slots.given[slot] : std::wstring(1, c);
}

std::wstring WidePath(const char* path) {
  int n = MultiByteToWideChar(932, 0, path, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(932, 0, path, -1, &wide[0], n);
  wide.resize(static_cast<size_t>(n - 1));
  Slots& slots = TheSlots();
  std::lock_guard<std::mutex> hold(slots.lock);
  if (slots.given.empty()) return wide;
  std::wstring out;
  for (wchar_t c : wide) {
    size_t slot = IsSlot(c) ? static_cast<size_t>(c - kFirstSlot) : kSlots;
    if (slot < slots.given.size()) {
      out += slots.given[slot];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace quilmo
