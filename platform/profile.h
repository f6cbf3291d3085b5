// The profile (INI file) functions and the few process services the
// settings need. On Windows these are GetPrivateProfileStringA,
// WritePrivateProfileStringA and GetCurrentDirectoryA; elsewhere the
// project's own INI reader and writer stand in for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quilmo {

// The separator that joins a directory and a file name on this platform.
extern const char kPathSeparator;

// Copies the value of key in section into buffer (at most size - 1 bytes and
// a terminating NUL), or def when the file, the section or the key is
// missing. Returns the number of bytes copied, without the NUL.
uint32_t ReadProfileString(const char* section, const char* key, const char* def, char* buffer,
                           uint32_t size, const char* path);

// Sets key in section to value, creating the file, the section and the key
// as needed and leaving everything else in the file as it was. False when
// the file cannot be written (read-only, a directory, a FIFO, a missing
// folder, a UTF-16 file on POSIX); it is then left as it was.
bool WriteProfileString(const char* section, const char* key, const char* value, const char* path);

// What one reading of a settings file found.
enum class ProfileState {
  Read,        // the file was read
  Missing,     // no file there: every value is its default
  Unreadable,  // a directory, a FIFO, no rights: every value is its default
  Utf16,       // UTF-16 text (byte order mark FF FE), which POSIX does not read
};

// One reading of a settings file: the file is read once, and every value of
// a load comes from that one reading, so that a save by another process
// in between cannot mix two versions of the file. (Windows: the system's
// profile functions, which read UTF-16 files too.)
class ProfileReading {
 public:
  explicit ProfileReading(const char* path);
  ProfileState State() const { return state_; }
  // As ReadProfileString, from this reading.
  uint32_t Get(const char* section, const char* key, const char* def, char* buffer,
               uint32_t size) const;

 private:
  // POSIX: every key line of the file as read, in file order, with the
  // section it stands in; Windows: the path the system reads.
  struct Entry {
    std::string section;
    std::string key;
    std::string value;
  };
  ProfileState state_ = ProfileState::Missing;
  std::string path_;
  std::vector<Entry> entries_;
};

struct ProfileValue {
  const char* section;
  const char* key;
  const char* value;
};

// Sets every value, in order, as WriteProfileString would, in one rewrite
// of the file. On POSIX the new file goes into a temporary file beside it
// that is renamed into place under the file's lock, so that a reader sees
// the old file or the new one, never a part. (Windows: the system's profile
// functions, under the lock only where the caller holds it.) False when the
// file cannot be written; it is then left as it was.
bool WriteProfileStrings(const ProfileValue* values, size_t count, const char* path);

// The advisory lock of a settings file, held from Lock until the object is
// destroyed; other processes that lock the same file wait. POSIX: flock on
// the file's directory, so that it outlives the rename of a save; Windows:
// LockFileEx on "NAME.lock" beside it. A process may lock a file it holds
// already (a save inside a batch): the inner lock only counts. Lock is
// false when no lock could be had (a missing folder); the caller goes on
// without, and a write then reports what it finds.
class ProfileLock {
 public:
  ProfileLock() = default;
  ~ProfileLock();
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;
  bool Lock(const char* path);

 private:
  std::string key_;
  bool held_ = false;
};

// The current directory into buffer; false when it does not fit.
bool CurrentDirectory(char* buffer, uint32_t size);

}  // namespace quilmo
