#include "platform/posix/replace.h"
#include "platform/run_temporaries.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_set>
#include <vector>

namespace quilmo::posix {
namespace {

constexpr char kMarker[] = ".quilmo-tmp-";
constexpr size_t kRandomChars = 6;
constexpr char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// ".BASE.quilmo-tmp-XXXXXX" or ".quilmo-tmp-XXXXXX", XXXXXX of kNameChars.
bool IsTemporaryName(const char* name) {
  if (name[0] != '.') return false;
  size_t length = std::strlen(name);
  size_t marker = sizeof kMarker - 1;
  if (length < marker + kRandomChars) return false;
  size_t at = length - kRandomChars - marker;
  if (std::memcmp(name + at, kMarker, marker) != 0) return false;
  for (size_t i = length - kRandomChars; i < length; ++i) {
    if (std::strchr(kNameChars, name[i]) == nullptr || name[i] == '\0') return false;
  }
  return true;
}

// Removes the temporary files of ours in dir that were last written more
// than a day ago: what a killed run left. A run still writing one changes
// it far more often than that.
void SweepOldTemporaries(const std::string& dir) {
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  DIR* d = ::fdopendir(dfd);
  if (d == nullptr) {
    ::close(dfd);
    return;
  }
  const time_t dayAgo = ::time(nullptr) - 24 * 60 * 60;
  while (struct dirent* entry = ::readdir(d)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    struct stat st;
    if (::fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) && st.st_mtime < dayAgo) ::unlinkat(dfd, entry->d_name, 0);
  }
  ::closedir(d);
}

// Six characters for a new temporary name.
void RandomTail(char* out) {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t seed = [] {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device() ^
           static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull;
  }();
  // splitmix64 over a counter: distinct names within the run, scattered
  // between runs.
  uint64_t x = seed + counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  for (size_t i = 0; i < kRandomChars; ++i) {
    out[i] = kNameChars[x % (sizeof kNameChars - 1)];
    x /= sizeof kNameChars - 1;
  }
}

// Directory descriptors flushed once each.
void FlushDirectories(const std::vector<std::string>& dirs) {
  std::unordered_set<std::string> done;
  for (const std::string& dir : dirs) {
    if (!done.insert(dir).second) continue;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      (void)::fsync(fd);  // the renames on the disk; some file systems cannot
      ::close(fd);
    }
  }
}

}  // namespace

LinkTarget FollowLinks(const std::string& path) {
  LinkTarget to;
  to.path = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(to.path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return to;
    to.link = true;
    // A link another user planted in a shared folder like /tmp leads
    // nowhere: it might name any file this user may write.
    std::string dir = DirectoryOf(to.path);
    struct stat folder;
    if (::stat(dir.c_str(), &folder) != 0) {
      to.error = errno;
      return to;
    }
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    if (shared && st.st_uid != ::geteuid() && st.st_uid != folder.st_uid) {
      to.error = EACCES;
      return to;
    }
    std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = ::readlink(to.path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) {
      // Gone or changed since the lstat: not followed.
      to.error = n < 0 ? errno : ELOOP;
      return to;
    }
    std::string target(link.data(), static_cast<size_t>(n));
    if (target[0] != '/' && !(dir == "." && to.path.find('/') == std::string::npos)) {
      target = dir + "/" + target;
    }
    to.path = target;
  }
  to.error = ELOOP;
  return to;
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

// Read once, the first time a file is made (before the workers of a batch
// start): every file of a run gets the same mode.
mode_t Umask() {
  static const mode_t mask = ReadUmask();
  return mask;
}

}  // namespace

mode_t NewFileMode() { return 0666 & ~Umask(); }

int MakeTemporary(const std::string& target, std::string& name, mode_t mode) {
  std::string dir = DirectoryOf(target);
  std::string base = BaseOf(target);
  RunTemporaries& run = TheRunTemporaries();
  std::lock_guard<std::mutex> hold(run.lock);
  if (run.swept.insert(dir).second) SweepOldTemporaries(dir);
  for (const std::string& stem : {"." + base + kMarker, std::string(kMarker)}) {
    std::string path = (dir == "/" ? "/" : dir + "/") + stem + std::string(kRandomChars, 'X');
    char* tail = &path[path.size() - kRandomChars];
    for (int attempt = 0; attempt < 100; ++attempt) {
      RandomTail(tail);
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      mode & 0777);
      if (fd >= 0) {
        try {
          run.names.insert(path);
          name = path;
        } catch (...) {
          DiscardTemporary(fd, path);
          throw;
        }
        return fd;
      }
      if (errno != EEXIST) break;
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

bool SetModeAndOwner(int fd, mode_t created, mode_t mode, uid_t uid, gid_t gid) {
  bool chown = uid != static_cast<uid_t>(-1) || gid != static_cast<gid_t>(-1);
  if (chown) {
    // Only the owner may give a file away, and a member of the group may
    // still give it that group; a file neither can give stays ours, and its
    // mode below still holds.
    [[maybe_unused]] bool given =
        ::fchown(fd, uid, gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), gid) == 0;
  }
  // The creation gave the file created less the umask; any other mode, and
  // the set-id bits that chown may clear, take a chmod.
  if (chown || (mode & 07777) != (created & 0777 & ~Umask())) return ::fchmod(fd, mode) == 0;
  return true;
}

bool CommitTemporary(int fd, const std::string& temporary, const std::string& target, mode_t mode,
                     uid_t uid, gid_t gid, mode_t created) {
  bool ok = SetModeAndOwner(fd, created, mode, uid, gid);
  // fsync reports a full disk on file systems that only find out on flush.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) {
    DiscardTemporary(-1, temporary);
    return false;
  }
  ForgetTemporary(temporary);
  FlushDirectories({DirectoryOf(target)});
  return true;
}

void DiscardTemporary(int fd, const std::string& temporary) {
  if (fd >= 0) ::close(fd);
  ::unlink(temporary.c_str());
  ForgetTemporary(temporary);
}

void LandTemporaries(std::vector<PendingFile>& files) {
  // The data of every file to the disk at once: one syncfs for each file
  // system the files are on (one journal commit, one flush of the disk's
  // cache), where a flush of each file would wait for one each. It waits
  // for whatever else is pending on that file system too; measured, it
  // still beat starting the writes of all files and waiting for each. Where
  // syncfs fails, each file is flushed on its own, so that the files that
  // failed are known.
  std::vector<bool> synced(files.size(), true);
#ifdef __linux__
  std::vector<dev_t> devices;
  std::vector<dev_t> of(files.size(), 0);
  std::vector<bool> failed;
  std::string lastDir;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string dir = DirectoryOf(files[i].target);
    struct stat st;
    if (i > 0 && dir == lastDir) {
      of[i] = of[i - 1];
      continue;
    }
    lastDir = dir;
    of[i] = ::fstat(files[i].fd, &st) == 0 ? st.st_dev : 0;
    bool seen = false;
    for (dev_t d : devices) seen = seen || d == of[i];
    if (seen) continue;
    devices.push_back(of[i]);
    failed.push_back(of[i] == 0 || ::syncfs(files[i].fd) != 0);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    size_t d = 0;
    while (devices[d] != of[i]) ++d;
    if (failed[d]) synced[i] = ::fdatasync(files[i].fd) == 0;
  }
#else
  for (size_t i = 0; i < files.size(); ++i) synced[i] = ::fsync(files[i].fd) == 0;
#endif
  std::vector<std::string> dirs;
  for (size_t i = 0; i < files.size(); ++i) {
    PendingFile& file = files[i];
    bool ok = synced[i];
    ok = ::close(file.fd) == 0 && ok;
    file.fd = -1;
    if (ok) ok = ::rename(file.temporary.c_str(), file.target.c_str()) == 0;
    if (!ok) {
      DiscardTemporary(-1, file.temporary);
      continue;
    }
    ForgetTemporary(file.temporary);
    file.landed = true;
    dirs.push_back(DirectoryOf(file.target));
  }
  FlushDirectories(dirs);
}

void RemoveTemporariesOnSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    // A signal the run was started to ignore (nohup, a background job)
    // stays ignored.
    struct sigaction now;
    if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    sigaddset(&set, sig);
  }
  // Every thread started from here on inherits the mask, so the signals
  // reach only the thread that waits for them, which removes the files with
  // the list locked (no new temporary file from then on) and ends the run
  // by the same signal.
  if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
  try {
    std::thread([set] {
      int sig = 0;
      while (::sigwait(&set, &sig) != 0) {
      }
      RunTemporaries& run = TheRunTemporaries();
      run.lock.lock();
      for (const std::string& name : run.names) ::unlink(name.c_str());
      ::signal(sig, SIG_DFL);
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, sig);
      ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
      ::raise(sig);
      ::_exit(128 + sig);
    }).detach();
  } catch (...) {
    // No thread: the signals end the run as before, the files left.
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
}

namespace {

constexpr int kHeldSignals[4] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
volatile sig_atomic_t g_heldSignal = 0;

void NoteHeldSignal(int sig) { g_heldSignal = sig; }

}  // namespace

SignalsHeld::SignalsHeld() : list_(TheRunTemporaries().lock) {
  g_heldSignal = 0;
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kHeldSignals) sigaddset(&set, sig);
  masked_ = ::pthread_sigmask(SIG_BLOCK, &set, &mask_) == 0;
  // Another thread may take a signal that is not waited for by the signal
  // thread: its default action, ending the run, waits for the end.
  for (size_t i = 0; i < 4; ++i) {
    if (::sigaction(kHeldSignals[i], nullptr, &was_[i]) != 0 || was_[i].sa_handler != SIG_DFL ||
        (was_[i].sa_flags & SA_SIGINFO) != 0) {
      continue;
    }
    struct sigaction note = {};
    note.sa_handler = NoteHeldSignal;
    note.sa_mask = set;
    note.sa_flags = SA_RESTART;
    replaced_[i] = ::sigaction(kHeldSignals[i], &note, nullptr) == 0;
  }
}

SignalsHeld::~SignalsHeld() {
  for (size_t i = 0; i < 4; ++i) {
    if (replaced_[i]) ::sigaction(kHeldSignals[i], &was_[i], nullptr);
  }
  list_.unlock();  // the signal thread ends the run here, when it has one
  if (masked_) ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
  if (g_heldSignal != 0) ::raise(g_heldSignal);
}

}  // namespace quilmo::posix
