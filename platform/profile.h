// The profile (INI file) functions and the few process services the
// settings need. On Windows these are GetPrivateProfileStringA,
// WritePrivateProfileStringA and GetCurrentDirectoryA; elsewhere the
// project's own INI reader and writer stand in for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "messages/messages.h"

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
  TooLarge,    // over kProfileSizeLimit, told by its size: not read (POSIX)
};

// The most a settings file may hold on POSIX, where this project reads it:
// a larger one is neither read nor written.
constexpr uint64_t kProfileSizeLimit = 16u << 20;
constexpr int kProfileSizeLimitMiB = 16;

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
  // What each system keeps of the reading (POSIX: the keys as read;
  // Windows: the path the system reads).
  struct Contents;
  ProfileState state_ = ProfileState::Missing;
  std::shared_ptr<const Contents> contents_;
};

struct ProfileValue {
  const char* section;
  const char* key;
  const char* value;
};

// Sets every value, in order, as WriteProfileString would, in one rewrite
// of the file, and takes no lock (see ProfileLock). On POSIX the new file
// goes through the whole-file writer (OutputFile: a temporary file beside
// it renamed into place), so that a reader sees the old file or the new
// one, never a part; a writable file in a folder that takes no new file is
// rewritten in place (its new size reserved first, the signals that end a
// run held off, one write, flushed), so that it holds the old text or the
// new one whatever fails. A link is followed only where the kernel would
// let this user follow it (platform/posix/replace.h), and never to a file
// that does not exist yet. Windows: the system's profile functions. False
// when the file cannot be written, the system's reason in LastFileError()
// (kUtf16Text for a UTF-16 file); it is then left as it was.
bool WriteProfileStrings(const ProfileValue* values, size_t count, const char* path);

// The lock of a settings file, the same contract on both systems.
// - Who takes it: a run that reads a value of the file and writes it back
//   (the command line's batch, around reading TopName and saving the
//   number it reserves, and again around saving the number it ends with).
//   Nothing else takes it: neither the profile functions nor the window
//   program, whose single instance reads at start and saves at exit.
// - What it covers: those readings and saves, nothing in between; above
//   all no conversion and no question on the terminal, so that a run never
//   waits on another one's user.
// - How: POSIX: flock on the file's directory, which outlives the rename of
//   a save and leaves no file behind; Windows: a named mutex of the file's
//   full path, which leaves no file behind either.
// A process may lock a file it holds already: the inner lock only counts.
// Lock waits for another process's lock; when that takes more than a
// second, waiting (when given) is called once first. Lock is false when no
// lock can be had (an unreadable folder, no rights): the caller says so,
// with Reason(), and stops; it never goes on without the lock. A folder
// that does not exist holds no settings file to guard: Lock is true, and a
// save there fails and is said as any other.
class ProfileLock {
 public:
  ProfileLock() = default;
  ~ProfileLock();
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;
  bool Lock(const char* path, const std::function<void()>& waiting = std::function<void()>());
  // Gives the lock up before the object's end.
  void Unlock();
  bool Failed() const { return failed_; }
  // The system's number for the failure, and its reason as the catalogue
  // says it in the run's language.
  int Error() const { return error_; }
  std::string Reason() const { return SystemReason(error_); }

 private:
  std::string key_;
  bool held_ = false;
  bool failed_ = false;
  int error_ = 0;
};

// The current directory into buffer; false when it does not fit.
bool CurrentDirectory(char* buffer, uint32_t size);

}  // namespace quilmo
