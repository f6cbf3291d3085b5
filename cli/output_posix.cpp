#include <cstdio>

#include "cli/output.h"

namespace quilmo {

void PrintOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void PrintErr(const std::string& text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void FlushOut() { std::fflush(stdout); }

}  // namespace quilmo

namespace quilmo {

bool ReadStandardInput(std::vector<uint8_t>& bytes) {
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  return std::ferror(stdin) == 0;
}

bool WriteStandardOutput(const uint8_t* data, size_t size) {
  return std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
}

}  // namespace quilmo

#include <iconv.h>

namespace quilmo {

bool AppendCp932Character(std::string& out, const uint8_t* p, size_t n) {
  static iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  char in[2] = {static_cast<char>(p[0]), n > 1 ? static_cast<char>(p[1]) : '\0'};
  char buffer[8];
  char* from = in;
  size_t fromLeft = n;
  char* to = buffer;
  size_t toLeft = sizeof buffer;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &from, &fromLeft, &to, &toLeft) == static_cast<size_t>(-1)) return false;
  out.append(buffer, static_cast<size_t>(to - buffer));
  return true;
}

}  // namespace quilmo
