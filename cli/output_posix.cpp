/*
 * Writes text and bytes through C stdio on POSIX and passes the outcome of standard output to
 * NoteStandardOutput.
 */
#include <cstdio>

#include "cli/output.h"

namespace quilmo {

void PrintOut(const std::string& text) {
  NoteStandardOutput(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
}

void PrintErr(const std::string& text) {
  FlushOut();
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void FlushOut() { NoteStandardOutput(std::fflush(stdout) == 0); }

}  // namespace quilmo

namespace quilmo {

void BinaryStandardInput() {}

bool WriteStandardOutput(const uint8_t* data, size_t size) {
  // A full fwrite may only have filled the buffer; the flush brings out errors such as a full
  // disk.
  bool ok = std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
  NoteStandardOutput(ok);
  return ok;
}

}  // namespace quilmo

#include <iconv.h>

namespace quilmo {

bool AppendCp932Character(std::string& out, const uint8_t* p, size_t n) {
  // Opened once and kept for the whole run; if opening fails, every later call gives false.
  static iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  char in[2] = {static_cast<char>(p[0]), n > 1 ? static_cast<char>(p[1]) : '\0'};
  char buffer[8];
  char* from = in;
  size_t fromLeft = n;
  char* to = buffer;
  size_t toLeft = sizeof buffer;
  // Back to the initial state, so that a character that failed before cannot affect this one.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &from, &fromLeft, &to, &toLeft) == static_cast<size_t>(-1)) return false;
  out.append(buffer, static_cast<size_t>(to - buffer));
  return true;
}

}  // namespace quilmo
