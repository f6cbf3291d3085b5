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
#include <sys/resource.h>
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
  // O_NONBLOCK means nothing to a regular file's reads: it stays.
  handle_ = fd;
  native_.device = static_cast<uint64_t>(st.st_dev);
  native_.inode = static_cast<uint64_t>(st.st_ino);
  native_.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  std::lock_guard<std::mutex> hold(OpenInputsLock());
  OpenInputs().push_back(FileId{native_.device, native_.inode});
  return true;
}

int LastFileError() { return errno; }

bool InputFile::Size(uint64_t& size) {
  if (handle_ < 0) return false;
  size = native_.size;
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
  size_t hint = static_cast<size_t>(native_.size);  // as the open found it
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
  return handle_ >= 0 && ::stat(path, &st) == 0 &&
         static_cast<uint64_t>(st.st_dev) == native_.device &&
         static_cast<uint64_t>(st.st_ino) == native_.inode;
}

bool InputFile::IsSameFile(const OutputFile& output) {
  return handle_ >= 0 && output.looked_ && output.exists_ &&
         output.native_.device == native_.device && output.native_.inode == native_.inode;
}

void InputFile::Close() {
  if (handle_ < 0) return;
  ::close(static_cast<int>(handle_));
  handle_ = -1;
  std::lock_guard<std::mutex> hold(OpenInputsLock());
  auto& inputs = OpenInputs();
  for (auto it = inputs.begin(); it != inputs.end(); ++it) {
    if (it->device == native_.device && it->inode == native_.inode) {
      inputs.erase(it);
      break;
    }
  }
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Create(const char* path) {
  Look(path);
  return Create();
}

void OutputFile::Look(const char* path) {
  target_ = path;
  exists_ = false;
  looked_ = true;
  native_.linkError = 0;
  // One lstat for a path that is no link; a link is followed to the file
  // it leads to, where it may be followed.
  struct stat st;
  int found = ::lstat(path, &st);
  if (found == 0 && S_ISLNK(st.st_mode)) {
    posix::LinkTarget to = posix::FollowLinks(path);
    struct stat at;
    if (to.error == 0 && ::lstat(to.path.c_str(), &at) == 0) {
      target_ = to.path;
      st = at;
    } else {
      // A link not followed, or one to nothing (as cp, nothing is written
      // through it): no file there to ask about, and Create fails.
      native_.linkError = to.error != 0 ? to.error : ENOENT;
      return;
    }
  }
  if (found != 0) return;
  exists_ = true;
  native_.kind = static_cast<uint32_t>(st.st_mode & S_IFMT);
  native_.device = static_cast<uint64_t>(st.st_dev);
  native_.inode = static_cast<uint64_t>(st.st_ino);
  native_.foundMode = static_cast<uint32_t>(st.st_mode & 07777);
  native_.foundUid = static_cast<int64_t>(st.st_uid);
  native_.foundGid = static_cast<int64_t>(st.st_gid);
}

bool OutputFile::Exists() const { return looked_ && exists_; }

bool OutputFile::Create() {
  if (handle_ >= 0 || !looked_) return false;
  written_ = 0;
  if (native_.linkError != 0) {
    errno = native_.linkError;
    return false;
  }
  // The file itself, never a link put in its place since Look: O_NOFOLLOW.
  if (exists_ && native_.kind == S_IFCHR) {
    // A character device (/dev/null, /dev/full) is written as it is.
    int fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    handle_ = fd;
    direct_ = true;
    return true;
  }
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
  if (exists_) {
    // Only a regular file that is no open input and that this user may
    // write is replaced: the rename alone would also go over a read-only
    // file in a writable directory.
    struct stat st;
    st.st_dev = static_cast<dev_t>(native_.device);
    st.st_ino = static_cast<ino_t>(native_.inode);
    if (native_.kind != S_IFREG || IsOpenInput(st)) {
      errno = native_.kind == S_IFDIR ? EISDIR : native_.kind != S_IFREG ? kNotRegularFile : EBUSY;
      return false;
    }
    int probe = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (probe < 0) return false;
    ::close(probe);
    native_.mode = native_.foundMode;
    if (static_cast<uid_t>(native_.foundUid) != ::geteuid())
      uid = static_cast<uid_t>(native_.foundUid);
    if (static_cast<gid_t>(native_.foundGid) != ::getegid())
      gid = static_cast<gid_t>(native_.foundGid);
  } else {
    native_.mode = posix::NewFileMode();
  }
  native_.uid = uid;
  native_.gid = gid;
  // A new file is made with its mode at once; a replaced one gets its own
  // at the commit, where it differs.
  native_.created = exists_ ? 0600 : 0666;
  int fd = posix::MakeTemporary(target_, temporary_, static_cast<mode_t>(native_.created));
  if (fd < 0) return false;
  handle_ = fd;
  direct_ = false;
  return true;
}

bool OutputFile::Write(const void* data, size_t size) {
  if (handle_ < 0 || !posix::WriteAll(static_cast<int>(handle_), data, size)) return false;
  written_ += size;
  return true;
}

bool OutputFile::Commit(CommitGroup* group) {
  if (handle_ < 0) return false;
  int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (direct_) {
    // A device may not flush (EINVAL): its writes are all it takes.
    bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    return ::close(fd) == 0 && ok;
  }
  const mode_t created = static_cast<mode_t>(native_.created);
  if (group != nullptr) {
    if (!posix::SetModeAndOwner(fd, created, static_cast<mode_t>(native_.mode),
                                static_cast<uid_t>(native_.uid), static_cast<gid_t>(native_.gid))) {
      posix::DiscardTemporary(fd, temporary_);
      temporary_.clear();
      return false;
    }
    try {
      group->entries_.push_back(CommitGroup::Entry{fd, temporary_, target_, 0});
    } catch (...) {
      posix::DiscardTemporary(fd, temporary_);
      temporary_.clear();
      throw;
    }
    group->bytes_ += written_;
    temporary_.clear();
    return true;
  }
  bool ok = posix::CommitTemporary(fd, temporary_, target_, static_cast<mode_t>(native_.mode),
                                   static_cast<uid_t>(native_.uid), static_cast<gid_t>(native_.gid),
                                   created);
  temporary_.clear();
  return ok;
}

void OutputFile::Discard() {
  if (handle_ < 0) return;
  ::close(static_cast<int>(handle_));
  handle_ = -1;
  if (!direct_ && !temporary_.empty()) posix::DiscardTemporary(-1, temporary_);
  temporary_.clear();
}

size_t CommitGroup::MaxFiles(size_t wanted, size_t groupsAtOnce, size_t others) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  rlim_t room = limit.rlim_cur > others ? (limit.rlim_cur - others) / groupsAtOnce : 1;
  return std::max<size_t>(1, std::min<size_t>(wanted, static_cast<size_t>(room)));
}

CommitGroup::~CommitGroup() {
  for (Entry& e : entries_) posix::DiscardTemporary(static_cast<int>(e.handle), e.temporary);
}

std::vector<std::pair<size_t, bool>> CommitGroup::Land() {
  std::vector<posix::PendingFile> files(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    files[i].fd = static_cast<int>(entries_[i].handle);
    files[i].temporary = std::move(entries_[i].temporary);
    files[i].target = std::move(entries_[i].target);
  }
  std::vector<std::pair<size_t, bool>> landed(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) landed[i] = {entries_[i].tag, false};
  entries_.clear();
  bytes_ = 0;
  posix::LandTemporaries(files);
  for (size_t i = 0; i < files.size(); ++i) landed[i].second = files[i].landed;
  return landed;
}

bool SameFile(const char* a, const char* b) {
  std::string ta = posix::FollowLinks(a).path;
  std::string tb = posix::FollowLinks(b).path;
  struct stat sa, sb;
  bool ea = ::stat(ta.c_str(), &sa) == 0;
  bool eb = ::stat(tb.c_str(), &sb) == 0;
  if (ea || eb) return ea && eb && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return posix::BaseOf(ta) == posix::BaseOf(tb) &&
         ::stat(posix::DirectoryOf(ta).c_str(), &sa) == 0 &&
         ::stat(posix::DirectoryOf(tb).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool PathExists(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0;
}

bool MakeDirectory(const char* path) { return ::mkdir(path, 0777) == 0; }

FileKey IdentifyFile(const char* path) {
  FileKey key;
  std::string target = path;
  struct stat st;
  int found = ::lstat(path, &st);
  if (found == 0 && S_ISLNK(st.st_mode)) {
    target = posix::FollowLinks(path).path;
    found = ::stat(target.c_str(), &st);
  }
  if (found != 0) {
    // Not there yet: the directory it would be made in, and its name.
    if (::stat(posix::DirectoryOf(target).c_str(), &st) != 0) {
      key.name = path;
      return key;
    }
    key.name = "/" + posix::BaseOf(target);
  }
  key.volume = static_cast<uint64_t>(st.st_dev);
  key.index = static_cast<uint64_t>(st.st_ino);
  return key;
}

void RemoveTemporariesWhenInterrupted() { posix::RemoveTemporariesOnSignals(); }

}  // namespace quilmo
