// The profile functions on POSIX: the INI text of ini_text.h read from and
// written to the file, every save through the whole-file writer, and the
// settings file's lock: flock on its directory.
#include "platform/profile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "platform/files.h"
#include "platform/posix/ini_text.h"
#include "platform/posix/replace.h"

namespace quilmo {

const char kPathSeparator = '/';

struct ProfileReading::Contents {
  std::vector<ini::Entry> entries;
};

namespace {

// The whole file, reached through links only where they may be followed
// (posix::FollowLinks). Missing when nothing is there (a first write
// creates it); Unreadable for a directory or anything else that is not a
// readable regular file, which is never written over; TooLarge for a file
// over kProfileSizeLimit, told by its size before a byte is read; Utf16 for
// a file that begins with the byte order mark of UTF-16LE (what Notepad
// may save), which this reader does not read and a save would destroy.
// errno holds the reason of an Unreadable or TooLarge file.
ProfileState ReadWholeFile(const char* path, std::string& out) {
  out.clear();
  posix::LinkTarget to = posix::FollowLinks(path);
  if (to.error != 0) {
    errno = to.error;
    return ProfileState::Unreadable;
  }
  int fd = ::open(to.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ProfileState::Missing : ProfileState::Unreadable;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno;
    const bool stated = ::fstat(fd, &st) == 0;
    ::close(fd);
    errno = !stated ? error : S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
    return ProfileState::Unreadable;
  }
  // Told by its size, before a byte is read (a sparse file of gigabytes
  // costs nothing); one that grows while it is read stops at the limit too.
  if (static_cast<uint64_t>(st.st_size) > kProfileSizeLimit) {
    ::close(fd);
    errno = EFBIG;
    return ProfileState::TooLarge;
  }
  out.reserve(static_cast<size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return ProfileState::Unreadable;
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > kProfileSizeLimit) {
      ::close(fd);
      out.clear();
      errno = EFBIG;
      return ProfileState::TooLarge;
    }
    out.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  if (out.compare(0, 2, "\xFF\xFE") == 0) return ProfileState::Utf16;
  return ProfileState::Read;
}

// Whether this user may write the file: opened for writing, not truncated.
bool MayWrite(const std::string& path) {
  int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (probe < 0) return false;
  ::close(probe);
  return true;
}

// size bytes at offset, or false.
bool WriteAt(int fd, const char* data, size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

// Blocks for size bytes of the file, its length and text unchanged, so
// that a full disk is found before a byte changes. Where the file system
// reserves no blocks, posix_fallocate grows the file (zeros behind the old
// text), and the file is cut back to old bytes when that fails.
bool Reserve(int fd, size_t old, size_t size) {
  if (size <= old) return true;
#if defined(FALLOC_FL_KEEP_SIZE) && defined(__linux__) && !defined(__EMSCRIPTEN__)
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return true;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
#endif
  int error = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
  if (error == 0) return true;
  (void)::ftruncate(fd, static_cast<off_t>(old));
  errno = error;
  return false;
}

// A writable file in a folder that takes no new file (no temporary file
// can be made beside it): rewritten where it stands, from old (what it
// holds) to data. Its new size is reserved first, the signals that end a
// run wait for the rewrite, the text goes in one write, a shorter one is
// cut to its length, and the file is flushed; a write that fails puts the
// old text back. The file holds the old text or the new one whatever
// fails (a kill that cannot be waited for aside); false, errno the reason,
// when the new text is not all there on the disk.
bool RewriteInPlace(const std::string& path, const std::string& old, const std::string& data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok;
  int error = 0;
  {
    posix::SignalsHeld held;
    ok = Reserve(fd, old.size(), data.size());
    if (ok) {
      ok = WriteAt(fd, data.data(), data.size(), 0) &&
           (data.size() >= old.size() || ::ftruncate(fd, static_cast<off_t>(data.size())) == 0);
      if (!ok) {
        error = errno;
        (void)WriteAt(fd, old.data(), old.size(), 0);
        (void)::ftruncate(fd, static_cast<off_t>(old.size()));
      }
    }
    if (!ok && error == 0) error = errno;
    // fsync reports a full disk on file systems that only find out on flush.
    if (ok && ::fsync(fd) != 0) {
      ok = false;
      error = errno;
    }
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  errno = error;
  return ok;
}

// data over path through the whole-file writer; created false when no
// temporary file could be made. errno the reason of a failure.
bool WriteReplaced(const std::string& path, const std::string& data, bool& created) {
  int error = 0;
  {
    OutputFile file;
    created = file.Create(path.c_str());
    if (created && file.Write(data.data(), data.size()) && file.Commit()) return true;
    error = errno;
  }
  errno = error;
  return false;
}

bool DirectoryTakesFiles(const std::string& path) {
  return ::access(posix::DirectoryOf(path).c_str(), W_OK | X_OK) == 0;
}

uint32_t CopyOut(const char* text, size_t length, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  // A value stops at a NUL byte, as the C text it becomes would.
  const void* nul = std::memchr(text, '\0', length);
  if (nul != nullptr) length = static_cast<size_t>(static_cast<const char*>(nul) - text);
  if (length > size - 1) length = size - 1;
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return static_cast<uint32_t>(length);
}

// The locks this process holds, by the device and inode of the locked
// directory: a second lock of the same directory only counts, since a
// second flock from this process would wait for the first for ever.
struct HeldLock {
  std::string key;
  int fd;
  int count;
};

std::vector<HeldLock>& HeldLocks() {
  static std::vector<HeldLock> held;
  return held;
}

// flock, waiting; waiting() once when it takes more than a second.
int TakeFlock(int fd, const std::function<void()>& waiting) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno != EWOULDBLOCK && errno != EINTR) return -1;
  for (int tries = 0; tries < 50; ++tries) {
    struct timespec pause = {0, 20 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return -1;
  }
  if (waiting) waiting();
  int r;
  do {
    r = ::flock(fd, LOCK_EX);
  } while (r != 0 && errno == EINTR);
  return r;
}

}  // namespace

ProfileReading::ProfileReading(const char* path) {
  if (path == nullptr) return;
  std::string data;
  state_ = ReadWholeFile(path, data);
  if (state_ != ProfileState::Read) return;
  // Parsed once: a load asks for every key of the tables.
  auto contents = std::make_shared<Contents>();
  contents->entries = ini::Entries(data);
  contents_ = std::move(contents);
}

uint32_t ProfileReading::Get(const char* section, const char* key, const char* def, char* buffer,
                             uint32_t size) const {
  if (def == nullptr) def = "";
  if (contents_ != nullptr && section != nullptr && key != nullptr) {
    const ini::Entry* e = ini::Find(contents_->entries, section, key);
    if (e != nullptr) return CopyOut(e->value.data(), e->value.size(), buffer, size);
  }
  return CopyOut(def, std::strlen(def), buffer, size);
}

uint32_t ReadProfileString(const char* section, const char* key, const char* def, char* buffer,
                           uint32_t size, const char* path) {
  return ProfileReading(path).Get(section, key, def, buffer, size);
}

bool WriteProfileStrings(const ProfileValue* values, size_t count, const char* path) {
  errno = EINVAL;
  if (path == nullptr || path[0] == '\0') return false;
  for (size_t i = 0; i < count; ++i) {
    if (values[i].section == nullptr || values[i].key == nullptr) return false;
  }
  // A link is written through to its file, which stays where it is, where
  // the link may be followed; never to a file that is not there yet.
  posix::LinkTarget to = posix::FollowLinks(path);
  if (to.error != 0) {
    errno = to.error;
    return false;
  }
  const std::string& target = to.path;
  std::string data;
  ProfileState read = ReadWholeFile(target.c_str(), data);
  // What could not be read is never written, said with its reason.
  if (read == ProfileState::Unreadable || read == ProfileState::TooLarge) return false;
  if (read == ProfileState::Utf16) {
    errno = kUtf16Text;
    return false;
  }
  if (read == ProfileState::Missing && to.link) {
    errno = ENOENT;
    return false;
  }
  std::string out = data;
  for (size_t i = 0; i < count; ++i) {
    out = ini::WithValue(out, values[i].section, values[i].key, values[i].value);
  }
  // Nothing changed: the file stays as it is, if it may be written at all.
  if (read == ProfileState::Read && out == data) return MayWrite(target);
  bool created = false;
  if (WriteReplaced(target, out, created)) return true;
  if (created) return false;
  const int error = errno;
  if (read == ProfileState::Read && MayWrite(target) && !DirectoryTakesFiles(target)) {
    return RewriteInPlace(target, data, out);
  }
  errno = error;
  return false;
}

bool WriteProfileString(const char* section, const char* key, const char* value, const char* path) {
  ProfileValue one{section, key, value};
  return WriteProfileStrings(&one, 1, path);
}

bool ProfileLock::Lock(const char* path, const std::function<void()>& waiting) {
  if (held_ || path == nullptr || path[0] == '\0') return false;
  failed_ = true;
  std::string dir = posix::DirectoryOf(posix::FollowLinks(path).path);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // No folder, no settings file to guard: nothing is read, and a save
    // there fails and says so.
    failed_ = false;
    return true;
  }
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error_ = errno;
    ::close(fd);
    return false;
  }
  std::string key = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  for (HeldLock& h : HeldLocks()) {
    if (h.key == key) {
      ::close(fd);
      ++h.count;
      key_ = key;
      held_ = true;
      failed_ = false;
      return true;
    }
  }
  if (TakeFlock(fd, waiting) != 0) {
    error_ = errno;
    ::close(fd);
    return false;
  }
  HeldLocks().push_back(HeldLock{key, fd, 1});
  key_ = key;
  held_ = true;
  failed_ = false;
  return true;
}

void ProfileLock::Unlock() {
  if (!held_) return;
  held_ = false;
  auto& held = HeldLocks();
  for (auto it = held.begin(); it != held.end(); ++it) {
    if (it->key != key_) continue;
    if (--it->count == 0) {
      ::close(it->fd);  // closing the last descriptor gives the lock up
      held.erase(it);
    }
    break;
  }
}

ProfileLock::~ProfileLock() { Unlock(); }

bool CurrentDirectory(char* buffer, uint32_t size) {
  return size > 0 && ::getcwd(buffer, size) != nullptr;
}

}  // namespace quilmo
