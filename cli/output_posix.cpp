#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  bool ok = std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
  NoteStandardOutput(ok);
  return ok;
}

size_t OpenFilesLeft() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > 65536) {
    return SIZE_MAX;  // room for every worker and group whatever is open
  }
  size_t open = 0;
  for (int fd = 0; fd < static_cast<int>(limit.rlim_cur); ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) ++open;
  }
  return open < limit.rlim_cur ? static_cast<size_t>(limit.rlim_cur) - open : 0;
}

bool StreamIsTerminal(int fd) { return ::isatty(fd) == 1; }

int OwnStream(const std::string& path) {
  int fd = -1;
  if (path == "/dev/stdout") {
    fd = 1;
  } else if (path == "/dev/stderr") {
    fd = 2;
  } else {
    for (const char* folder : {"/dev/fd/", "/proc/self/fd/"}) {
      const size_t n = std::strlen(folder);
      if (path.size() <= n || path.size() > n + 9 || path.compare(0, n, folder) != 0 ||
          path.find_first_not_of("0123456789", n) != std::string::npos) {
        continue;
      }
      fd = std::atoi(path.c_str() + n);
    }
  }
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return -1;
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) ? fd : -1;
}

bool WriteStream(int fd, const uint8_t* data, size_t size, int& error) {
  error = 0;
  if (fd == 1) {
    if (WriteStandardOutput(data, size)) return true;
    error = StandardOutputError();
    ForgetStandardOutputError();
    return false;
  }
  if (fd == 2) std::fflush(stderr);
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace quilmo
