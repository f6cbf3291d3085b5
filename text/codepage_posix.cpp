// Code page 932 characters as Unicode, by iconv.
#include <iconv.h>

#include "text/valid_text.h"

namespace quilmo {
namespace {

// One converter per thread: iconv keeps state in it.
struct Converter {
  // A failed iconv_open leaves -1 here for the life of the thread, so each later call on that
  // thread returns false.
  iconv_t handle = iconv_open("UTF-32LE", "CP932");
  ~Converter() {
    if (handle != reinterpret_cast<iconv_t>(-1)) iconv_close(handle);
  }
};

}  // namespace

bool Cp932CodePoint(const uint8_t* p, size_t n, char32_t& c) {
  thread_local Converter converter;
  if (converter.handle == reinterpret_cast<iconv_t>(-1) || n == 0 || n > 2) return false;
  char in[2] = {static_cast<char>(p[0]), n > 1 ? static_cast<char>(p[1]) : '\0'};
  unsigned char out[8];
  char* from = in;
  size_t fromLeft = n;
  char* to = reinterpret_cast<char*>(out);
  size_t toLeft = sizeof out;
  // The null call returns the converter to its initial state, so nothing left by an earlier
  // conversion affects this one.
  iconv(converter.handle, nullptr, nullptr, nullptr, nullptr);
  // Success means that all n bytes were used and exactly one UTF-32 unit came out: two half-width
  // katakana passed as a pair would write 8 bytes and are refused.
  if (iconv(converter.handle, &from, &fromLeft, &to, &toLeft) == static_cast<size_t>(-1) ||
      fromLeft != 0 || sizeof out - toLeft != 4) {
    return false;
  }
  c = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
  return true;
}

bool AppendCp932Character(std::string& out, const uint8_t* p, size_t n) {
  char32_t c;
  if (!Cp932CodePoint(p, n, c)) return false;
  AppendUtf8(out, c);
  return true;
}

}  // namespace quilmo
