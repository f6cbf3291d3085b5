// POSIX files. POSIX has no share modes, so the "not shared" input of the
// Windows build is kept here: while an InputFile is open, creating an
// OutputFile over the same device and inode fails, however the path is
// spelled (links, "./", ".."). Outputs go through a temporary file that is
// renamed over them (platform/posix/replace.h).
#include "platform/files.h"

#include "messages/messages.h"
#include "platform/posix/replace.h"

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
    const int error = errno;
    const bool stated = ::fstat(fd, &st) == 0;
    ::close(fd);
    errno = !stated ? error : S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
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

int LastFileError() { return errno; }

bool InputFile::Size(uint64_t& size) {
  struct stat st;
  if (handle_ < 0 || ::fstat(static_cast<int>(handle_), &st) != 0 || st.st_size < 0) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool InputFile::Read(void* data, size_t size, size_t& got) {
  got = 0;
  if (handle_ < 0) return false;
  uint8_t* p = static_cast<uint8_t*>(data);
  while (got < size) {
    ssize_t n = ::read(static_cast<int>(handle_), p + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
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

bool InputFile::IsSameFile(const char* path) {
  struct stat st;
  return handle_ >= 0 && ::stat(path, &st) == 0 && static_cast<uint64_t>(st.st_dev) == device_ &&
         static_cast<uint64_t>(st.st_ino) == inode_;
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

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Create(const char* path) {
  if (handle_ >= 0) return false;
  target_ = posix::FollowLinks(path);
  struct stat st;
  bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && S_ISCHR(st.st_mode)) {
    // A character device (/dev/null, /dev/full) is written as it is.
    int fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    handle_ = fd;
    direct_ = true;
    return true;
  }
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
  if (exists) {
    // Only a regular file that is no open input and that this user may
    // write is replaced: the rename alone would also go over a read-only
    // file in a writable directory.
    if (!S_ISREG(st.st_mode) || IsOpenInput(st)) {
      errno = S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? kNotRegularFile : EBUSY;
      return false;
    }
    int probe = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (probe < 0) return false;
    ::close(probe);
    mode_ = st.st_mode & 07777;
    if (st.st_uid != ::geteuid()) uid = st.st_uid;
    if (st.st_gid != ::getegid()) gid = st.st_gid;
  } else {
    mode_ = posix::NewFileMode();
  }
  uid_ = uid;
  gid_ = gid;
  int fd = posix::MakeTemporary(target_, temporary_);
  if (fd < 0) return false;
  handle_ = fd;
  direct_ = false;
  return true;
}

bool OutputFile::Write(const void* data, size_t size) {
  return handle_ >= 0 && posix::WriteAll(static_cast<int>(handle_), data, size);
}

bool OutputFile::Commit() {
  if (handle_ < 0) return false;
  int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (direct_) {
    // A device may not flush (EINVAL): its writes are all it takes.
    bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    return ::close(fd) == 0 && ok;
  }
  bool ok = posix::CommitTemporary(fd, temporary_, target_, static_cast<mode_t>(mode_),
                                   static_cast<uid_t>(uid_), static_cast<gid_t>(gid_));
  temporary_.clear();
  return ok;
}

void OutputFile::Discard() {
  if (handle_ < 0) return;
  ::close(static_cast<int>(handle_));
  handle_ = -1;
  if (!direct_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool PathExists(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0;
}

bool MakeDirectory(const char* path) { return ::mkdir(path, 0777) == 0; }

}  // namespace quilmo
