// Files as the conversion job and the batch need them. Implemented once per
// OS (platform/posix, platform/win32); CMake picks one at link time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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
  void Close();

 private:
  intptr_t handle_ = -1;
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
};

// An output file replaced whole or not at all. Create makes a temporary
// file beside the output (".NAME.quilmo-tmp-XXXXXX"), Write fills it and
// Commit flushes it to the disk and renames it over the output, so that the
// output is at every moment either the old file or the complete new one. A
// destroyed OutputFile that was not committed removes its temporary file;
// the existing output is never touched before Commit.
//
// An output that is a symbolic link is written through to its target. A new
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
  // False when not every byte could be written.
  bool Write(const void* data, size_t size);
  // Flush, rename over the output, flush the directory. False when any of
  // it failed; the output is then as it was and the temporary file gone.
  bool Commit();
  // Removes the temporary file; the output stays as it was.
  void Discard();

 private:
  intptr_t handle_ = -1;
  bool direct_ = false;  // a device, written as it is
  std::string target_;   // the file the output path leads to
  std::string temporary_;
  uint32_t mode_ = 0;  // POSIX: the mode the file ends with
  int64_t uid_ = -1;   // POSIX: the owner it keeps, or -1
  int64_t gid_ = -1;
};

// The system's error number behind the file call of this thread that just
// failed (errno, GetLastError): for a Message. An input that is a directory
// gives EISDIR, one that is a FIFO or a device kNotRegularFile.
int LastFileError();

// True when anything, file or directory, exists under the path.
bool PathExists(const char* path);

// Creates one directory (not its parents). False on failure.
bool MakeDirectory(const char* path);

}  // namespace quilmo
