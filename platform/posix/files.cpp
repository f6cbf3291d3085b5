// POSIX files. POSIX has no share modes, so the "not shared" input of the
// Windows build is kept here: while an InputFile is open, creating an
// OutputFile over the same device and inode fails, however the path is
// spelled (links, "./", "..").
#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace quilmo {
namespace {

struct FileId {
  uint64_t device;
  uint64_t inode;
};

// The inputs open right now. One UI thread runs every job, but a nested job
// (a message box answered during a batch) may open a second input, and the
// command line's batch --jobs runs jobs on several threads at once.
std::vector<FileId>& OpenInputs() {
  static std::vector<FileId> inputs;
  return inputs;
}
std::mutex& OpenInputsLock() {
  static std::mutex lock;
  return lock;
}

bool IsOpenInput(const struct stat& st) {
  std::lock_guard<std::mutex> hold(OpenInputsLock());
  for (const FileId& id : OpenInputs()) {
    if (id.device == static_cast<uint64_t>(st.st_dev) &&
        id.inode == static_cast<uint64_t>(st.st_ino)) {
      return true;
    }
  }
  return false;
}

}  // namespace

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const char* path) {
  Close();
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  handle_ = fd;
  device_ = static_cast<uint64_t>(st.st_dev);
  inode_ = static_cast<uint64_t>(st.st_ino);
  std::lock_guard<std::mutex> hold(OpenInputsLock());
  OpenInputs().push_back(FileId{device_, inode_});
  return true;
}

bool InputFile::ReadAll(std::vector<uint8_t>& out) {
  if (handle_ < 0) return false;
  int fd = static_cast<int>(handle_);
  struct stat st;
  size_t hint = 0;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    hint = static_cast<size_t>(st.st_size);
  }
  size_t base = out.size();
  out.resize(base + hint + 1);  // one more byte notices a file that grew
  size_t have = base;
  for (;;) {
    if (have == out.size()) out.resize(out.size() + out.size() / 2 + 65536);
    ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.resize(have);
      return false;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  out.resize(have);
  return true;
}

void InputFile::Close() {
  if (handle_ < 0) return;
  ::close(static_cast<int>(handle_));
  handle_ = -1;
  std::lock_guard<std::mutex> hold(OpenInputsLock());
  auto& inputs = OpenInputs();
  for (auto it = inputs.begin(); it != inputs.end(); ++it) {
    if (it->device == device_ && it->inode == inode_) {
      inputs.erase(it);
      break;
    }
  }
}

OutputFile::~OutputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool OutputFile::Create(const char* path) {
  if (handle_ >= 0) return false;
  // Open without truncating, so that an open input found behind the path is
  // left untouched; only then cut the file to zero.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return false;
  struct stat st;
  // A character device (/dev/null, /dev/full) is written as it is.
  bool ok = ::fstat(fd, &st) == 0 && !IsOpenInput(st) &&
            ((S_ISREG(st.st_mode) && ::ftruncate(fd, 0) == 0) ||
             S_ISCHR(st.st_mode));
  if (!ok) {
    ::close(fd);
    return false;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  handle_ = fd;
  return true;
}

bool OutputFile::Write(const void* data, size_t size) {
  if (handle_ < 0) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::write(static_cast<int>(handle_), p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool OutputFile::Close() {
  if (handle_ < 0) return false;
  int fd = static_cast<int>(handle_);
  handle_ = -1;
  // fsync reports a full disk on file systems that only find out on flush.
  bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  return ::close(fd) == 0 && ok;
}

bool PathExists(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0;
}

bool MakeDirectory(const char* path) { return ::mkdir(path, 0777) == 0; }

}  // namespace quilmo
