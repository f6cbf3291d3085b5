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
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  return std::ferror(stdin) == 0;
}

bool WriteStandardOutput(const uint8_t* data, size_t size) {
  return std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
}

}  // namespace quilmo
