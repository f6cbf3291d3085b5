// Files replaced whole or not at all, for the outputs of the job and the
// settings file: the new content goes into a temporary file beside the
// target, is flushed to the disk and renamed over the target, and the
// directory is flushed too. A killed run leaves at most its temporary file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace quilmo::posix {

// The file a write to path lands on: symbolic links followed to their
// target, a link to a file that does not exist yet included. Gives path
// itself when no link is met (or the links go round in a circle).
std::string FollowLinks(const std::string& path);

// The directory part of a path ("." when it has none) and its last part.
std::string DirectoryOf(const std::string& path);
std::string BaseOf(const std::string& path);

// The mode a new file gets: 0666 less the umask, read once for the run
// without changing it, so that threads making files at once agree.
mode_t NewFileMode();

// Opens a new temporary file beside target, ".BASE.quilmo-tmp-XXXXXX" (or
// ".quilmo-tmp-XXXXXX" when that name would be too long). Returns its
// descriptor and sets name, or -1 when the directory takes no new file.
int MakeTemporary(const std::string& target, std::string& name);

// Every byte, or false.
bool WriteAll(int fd, const void* data, size_t size);

// Flushes and closes fd, gives the file mode (and, where allowed, the owner
// of the file it replaces: uid/gid -1 leave the owner), renames it over
// target and flushes the directory. On any failure the temporary file is
// removed and target stays as it was. fd is closed in every case.
bool CommitTemporary(int fd, const std::string& temporary, const std::string& target, mode_t mode,
                     uid_t uid, gid_t gid);

}  // namespace quilmo::posix
