#include "platform/posix/replace.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace quilmo::posix {

std::string FollowLinks(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return path;
    std::string target(link.data(), static_cast<size_t>(n));
    if (target[0] == '/') {
      at = target;
    } else {
      std::string dir = DirectoryOf(at);
      at = dir == "." && at.find('/') == std::string::npos ? target : dir + "/" + target;
    }
  }
  return path;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// The umask, read without changing it where the system tells it
// (/proc/self/status); else by setting it and back, which is safe only
// while no other thread makes files.
mode_t ReadUmask() {
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace

mode_t NewFileMode() {
  // Read once, the first time a file is made (before the workers of a
  // batch start): every file of a run gets the same mode.
  static const mode_t mode = 0666 & ~ReadUmask();
  return mode;
}

int MakeTemporary(const std::string& target, std::string& name) {
  std::string dir = DirectoryOf(target);
  std::string base = BaseOf(target);
  for (const std::string& stem : {"." + base + ".quilmo-tmp-", std::string(".quilmo-tmp-")}) {
    std::string pattern = (dir == "/" ? "/" : dir + "/") + stem + "XXXXXX";
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    int fd = ::mkostemp(text.data(), O_CLOEXEC);
    if (fd >= 0) {
      name = text.data();
      return fd;
    }
    if (errno != ENAMETOOLONG) break;
  }
  return -1;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CommitTemporary(int fd, const std::string& temporary, const std::string& target, mode_t mode,
                     uid_t uid, gid_t gid) {
  bool ok = ::fchmod(fd, mode) == 0;
  if (uid != static_cast<uid_t>(-1) || gid != static_cast<gid_t>(-1)) {
    // Only the owner may give a file away; a failure keeps ours.
    if (::fchown(fd, uid, gid) != 0) {
      (void)::fchown(fd, static_cast<uid_t>(-1), gid);
    }
    // chown may clear set-id bits: the mode once more.
    ok = ::fchmod(fd, mode) == 0 && ok;
  }
  // fsync reports a full disk on file systems that only find out on flush.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  int dir = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);  // the rename on the disk; some file systems cannot
    ::close(dir);
  }
  return true;
}

}  // namespace quilmo::posix
