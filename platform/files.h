// Files as the conversion job and the batch need them. Implemented once per
// OS (platform/posix, platform/win32); CMake picks one at link time.
#pragma once

#include <cstddef>
#include <cstdint>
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
  // Appends the whole file to out. False when a read failed part way; out
  // then holds the bytes that were read before the failure.
  bool ReadAll(std::vector<uint8_t>& out);
  void Close();

 private:
  intptr_t handle_ = -1;
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
};

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates or truncates the file. False, leaving any existing file as it
  // was, when it cannot be created or is an input that is open right now.
  bool Create(const char* path);
  // False when not every byte could be written.
  bool Write(const void* data, size_t size);
  // False when the data could not be flushed or the close failed.
  bool Close();

 private:
  intptr_t handle_ = -1;
};

// True when anything, file or directory, exists under the path.
bool PathExists(const char* path);

// Creates one directory (not its parents). False on failure.
bool MakeDirectory(const char* path);

}  // namespace quilmo
