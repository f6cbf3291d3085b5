/*
 * Apart from the copied arguments, each answer is asked of the kernel anew and holds only until
 * the process's descriptors change.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"

namespace quilmo {

bool StdinIsTerminal() { return ::isatty(0) == 1; }

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

size_t OpenFilesLeft() {
  struct rlimit limit;
  // The cap also bounds the probing loop below to 65536 calls.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > 65536) {
    return SIZE_MAX;  // room for every worker and group whatever is open
  }
  size_t open = 0;
  // F_GETFD fails on a number that is not open, so this counts the open ones: limit 256 with 5
  // open leaves 251.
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
      // One to nine digits must follow the folder: 999999999 still fits an int, so atoi cannot
      // overflow.
      if (path.size() <= n || path.size() > n + 9 || path.compare(0, n, folder) != 0 ||
          path.find_first_not_of("0123456789", n) != std::string::npos) {
        continue;
      }
      fd = std::atoi(path.c_str() + n);
    }
  }
  struct stat st;
  // A well-formed number that is not open fails fstat and gives -1 too.
  if (fd < 0 || ::fstat(fd, &st) != 0) return -1;
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) ? fd : -1;
}

}  // namespace quilmo
