// Files replaced whole or not at all, for the outputs of the job and the
// settings file: the new content goes into a temporary file beside the
// target, is flushed to the disk and renamed over the target, and the
// directory is flushed too. A killed run leaves at most its temporary files;
// an interrupted one (SIGINT, SIGTERM, SIGHUP, SIGQUIT) removes them on its way out,
// and a temporary file of ours older than a day is removed by the next run
// that makes one in its directory.
//
// A batch lands many files at once (LandTemporaries): each temporary file
// complete, then one flush for all of them, the renames, and one flush per
// directory.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace quilmo::posix {

// Where a write to path lands: symbolic links followed to the file they
// name, as the kernel lets this user follow them when fs.protected_symlinks
// is on (the rule holds here whether the system's switch is on or not): a
// link in a sticky directory that everyone may write is followed only when
// it belongs to this user or to the directory's owner. The links inside
// the path are the kernel's to follow, by the same rule where it is on.
struct LinkTarget {
  std::string path;   // the file reached (which may not exist), or the
                      // link that was not followed
  bool link = false;  // a link was met on the way
  int error = 0;      // EACCES: a link not followed; ELOOP: 40 links met
};
LinkTarget FollowLinks(const std::string& path);

// The directory part of a path ("." when it has none) and its last part.
std::string DirectoryOf(const std::string& path);
std::string BaseOf(const std::string& path);

// The mode a new file gets: 0666 less the umask, read once for the run
// without changing it, so that threads making files at once agree.
mode_t NewFileMode();

// Opens a new temporary file beside target, ".BASE.quilmo-tmp-XXXXXX" (or
// ".quilmo-tmp-XXXXXX" when that name would be too long), with mode (less
// the umask). Returns its descriptor and sets name, or -1 when the
// directory takes no new file. The name is kept in the run's list of
// temporary files until CommitTemporary, LandTemporaries or
// DiscardTemporary is done with it.
int MakeTemporary(const std::string& target, std::string& name, mode_t mode = 0600);

// Every byte, or false.
bool WriteAll(int fd, const void* data, size_t size);

// Gives the temporary file, made with created (MakeTemporary's mode), its
// mode when the creation did not and, where allowed, the owner of the file
// it replaces (uid/gid -1 leave the owner).
bool SetModeAndOwner(int fd, mode_t created, mode_t mode, uid_t uid, gid_t gid);

// Gives the file mode and owner (SetModeAndOwner; created as given to
// MakeTemporary), flushes and closes fd, renames it over target and
// flushes the directory. On any failure the temporary file is removed and
// target stays as it was. fd is closed in every case.
bool CommitTemporary(int fd, const std::string& temporary, const std::string& target, mode_t mode,
                     uid_t uid, gid_t gid, mode_t created = 0600);

// Closes fd (when >= 0) and removes the temporary file.
void DiscardTemporary(int fd, const std::string& temporary);

// A complete temporary file waiting to be renamed over its target.
struct PendingFile {
  int fd = -1;  // open, with its mode and owner given
  std::string temporary;
  std::string target;
  bool landed = false;  // set by LandTemporaries
};

// Lands every file: all flushed to the disk together, each renamed over
// its target, each directory flushed once. A file whose flush, close or
// rename failed has its temporary file removed and its target as it was
// (landed false). Every fd is closed.
void LandTemporaries(std::vector<PendingFile>& files);

// Removes the run's temporary files when SIGINT, SIGTERM, SIGHUP or SIGQUIT ends
// it, then ends by that signal. To be called before any other thread
// starts: the signals are then taken by a thread of their own.
void RemoveTemporariesOnSignals();

// While one lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT wait: for a file
// rewritten where it stands, which a signal must not cut. One that came
// meanwhile ends the run as it would have, once the object is gone. The
// signal thread (RemoveTemporariesOnSignals) waits for the run's list of
// temporary files, which this holds; a signal that would end the run by
// itself is noted and raised again.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  std::unique_lock<std::mutex> list_;
  sigset_t mask_;
  bool masked_ = false;
  struct sigaction was_[4];
  bool replaced_[4] = {};
};

}  // namespace quilmo::posix
