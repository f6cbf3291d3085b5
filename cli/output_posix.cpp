/*
 * Writes text and bytes to the POSIX streams; standard output goes through stdio and has its
 * failures noted, other descriptors are written directly.
 */
#include <errno.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "cli/output.h"

namespace quilmo {

void PrintOut(const std::string& text) {
  NoteStandardOutput(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
}

void PrintErr(const std::string& text) {
  // Listings printed earlier leave the buffer first, or the message would overtake them.
  FlushOut();
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void FlushOut() { NoteStandardOutput(std::fflush(stdout) == 0); }

}  // namespace quilmo

namespace quilmo {

void BinaryStandardInput() {}

bool WriteStandardOutput(const uint8_t* data, size_t size) {
  bool ok = std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
  NoteStandardOutput(ok);
  return ok;
}

bool WriteStream(int fd, const uint8_t* data, size_t size, int& error) {
  error = 0;
  if (fd == 1) {
    if (WriteStandardOutput(data, size)) return true;
    error = StandardOutputError();
    // The caller gets the reason and says it, so it must not be reported again.
    ForgetStandardOutputError();
    return false;
  }
  if (fd == 2) std::fflush(stderr);
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes ends as EIO; going on could loop forever.
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    // A short write goes on where it stopped: 4 of 10 bytes taken leaves 6.
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace quilmo
