// Files as the conversion job and the batch need them. Implemented once per
// OS (platform/posix, platform/win32); CMake picks one at link time, and
// the include directory of that OS, whose files_native.h holds what each
// class keeps of its own there.
#pragma once

#include "files_native.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quilmo {

// An input file opened for reading and not shared: while it is open, no
// OutputFile can be created over the same file, whatever path spells it.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // False when the path cannot be opened or names no regular file
  // (a directory, a FIFO, a device): such an input is never read.
  bool Open(const char* path);
  // The size of the open file in bytes; false when it cannot be had.
  bool Size(uint64_t& size);
  // Reads up to size bytes from the current position; got receives how
  // many were read (fewer only at the end of the file). False on a failed
  // read.
  bool Read(void* data, size_t size, size_t& got);
  // Appends the rest of the file to out. False when a read failed part
  // way; out then holds the bytes that were read before the failure.
  // Throws std::bad_alloc when out cannot grow.
  bool ReadAll(std::vector<uint8_t>& out);
  // True when path names this very file (the same device and inode, the
  // same volume and file index), however it is spelled: links, "./", "..",
  // letter case.
  bool IsSameFile(const char* path);
  // The same for the output that OutputFile::Look found.
  bool IsSameFile(const class OutputFile& output);
  void Close();

 private:
  intptr_t handle_ = -1;
  InputFileNative native_;
};

class OutputFile;

// Outputs that land together: each OutputFile committed into the group
// leaves its complete temporary file there, and Land flushes them all to
// the disk at once, renames each over its output and flushes each directory
// once. Until then every output is as it was; a group destroyed before
// Land removes its temporary files.
class CommitGroup {
 public:
  CommitGroup() = default;
  ~CommitGroup();
  CommitGroup(const CommitGroup&) = delete;
  CommitGroup& operator=(const CommitGroup&) = delete;

  size_t Files() const { return entries_.size(); }
  // How many files a group may hold, wanted at most: each holds its file
  // open (POSIX) until it lands, and a run may hold only so many open files,
  // of which others takes others and groupsAtOnce groups the rest.
  static size_t MaxFiles(size_t wanted, size_t groupsAtOnce, size_t others);
  uint64_t Bytes() const { return bytes_; }
  // Moves every file of other behind this group's, each marked with tag.
  void Take(CommitGroup& other, size_t tag) {
    for (Entry& e : other.entries_) {
      e.tag = tag;
      entries_.push_back(std::move(e));
    }
    bytes_ += other.bytes_;
    other.entries_.clear();
    other.bytes_ = 0;
  }
  // The tags of the files handed over since the last Land, in that order,
  // and whether each replaced its output.
  std::vector<std::pair<size_t, bool>> Land();

 private:
  friend class OutputFile;
  struct Entry {
    intptr_t handle;
    std::string temporary;
    std::string target;
    size_t tag;
  };
  std::vector<Entry> entries_;
  uint64_t bytes_ = 0;
};

// An output file replaced whole or not at all. Create makes a temporary
// file beside the output (".NAME.quilmo-tmp-XXXXXX"), Write fills it and
// Commit flushes it to the disk and renames it over the output, so that the
// output is at every moment either the old file or the complete new one. A
// destroyed OutputFile that was not committed removes its temporary file;
// the existing output is never touched before Commit.
//
// An output that is a symbolic link is written through to its target where
// the link may be followed: on POSIX as the kernel's fs.protected_symlinks
// lets this user follow it (in a sticky folder that everyone may write,
// only a link of this user's or of the folder's owner), never to a target
// that does not exist yet: Create fails on such a link, with the reason. A new
// file gets the usual mode (0666 less the umask), a replaced one keeps its
// mode. A character device (/dev/null, NUL) is written as it is.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False, leaving everything as it was, when the output could not be
  // written or replaced: an existing output that is read-only, not a
  // regular file, or an input that is open right now; a directory where no
  // file can be made.
  bool Create(const char* path);
  // The same in two steps: Look finds the file the path leads to (and
  // whether it exists) once, for IsSameFile, Exists and Create to use.
  void Look(const char* path);
  bool Exists() const;
  bool Create();
  // False when not every byte could be written.
  bool Write(const void* data, size_t size);
  // Flush, rename over the output, flush the directory. False when any of
  // it failed; the output is then as it was and the temporary file gone.
  // With a group, the complete temporary file goes to the group instead,
  // to land with the others (CommitGroup::Land says whether it did).
  bool Commit(CommitGroup* group = nullptr);
  // Removes the temporary file; the output stays as it was.
  void Discard();

 private:
  intptr_t handle_ = -1;
  bool direct_ = false;  // a device, written as it is
  std::string target_;   // the file the output path leads to
  std::string temporary_;
  uint64_t written_ = 0;
  // What Look found: whether the file exists.
  bool looked_ = false;
  bool exists_ = false;
  OutputFileNative native_;
  friend class InputFile;
};

// The system's error number behind the file call of this thread that just
// failed (errno, GetLastError): for a Message. An input that is a directory
// gives EISDIR, one that is a FIFO or a device kNotRegularFile.
int LastFileError();

// Which file a path names, however it is spelled (links, "./", "..", and on
// Windows letter case): the device and inode on POSIX, the volume and file
// index on Windows. A file that does not exist yet is its directory's
// identity and its last part (on Windows without letter case); when not
// even the directory exists, the path itself.
struct FileKey {
  uint64_t volume = 0;
  uint64_t index = 0;
  std::string name;  // empty for a file that exists
  bool operator==(const FileKey& o) const {
    return volume == o.volume && index == o.index && name == o.name;
  }
};
struct FileKeyHash {
  size_t operator()(const FileKey& k) const {
    return std::hash<std::string>()(k.name) ^ static_cast<size_t>(k.index * 0x9E3779B97F4A7C15ull) ^
           static_cast<size_t>(k.volume);
  }
};
FileKey IdentifyFile(const char* path);

// Removes the run's temporary files when it is interrupted (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT; on Windows the console's Ctrl+C, Ctrl+Break or its
// closing), before it ends. Called once, before any thread starts.
void RemoveTemporariesWhenInterrupted();

// True when the two paths name one file, however they are spelled: the
// same file (device and inode, volume and file index) when both exist, the
// same name in the same directory when neither does yet (links followed).
bool SameFile(const char* a, const char* b);

// True when anything, file or directory, exists under the path.
bool PathExists(const char* path);

// Creates one directory (not its parents). False on failure.
bool MakeDirectory(const char* path);

}  // namespace quilmo
