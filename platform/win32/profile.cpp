// The profile functions of Windows itself behind platform/profile.h, and
// the settings file's lock: a named mutex of the file's full path, which
// leaves no file behind.
#include "platform/profile.h"

#include <windows.h>

#include <cstdint>
#include <new>
#include <string>

#include "platform/ascii.h"
// windows.h maps WriteProfileString onto the win.ini function of that name.
#undef WriteProfileString

namespace quilmo {

const char kPathSeparator = '\\';

struct ProfileReading::Contents {
  std::string path;
};

uint32_t ReadProfileString(const char* section, const char* key, const char* def, char* buffer,
                           uint32_t size, const char* path) {
  return GetPrivateProfileStringA(section, key, def, buffer, size, path);
}

bool WriteProfileString(const char* section, const char* key, const char* value, const char* path) {
  return WritePrivateProfileStringA(section, key, value, path) != 0;
}

ProfileReading::ProfileReading(const char* path) {
  if (path == nullptr) return;
  auto contents = std::make_shared<Contents>();
  contents->path = path;
  contents_ = std::move(contents);
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    state_ = ProfileState::Missing;
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    state_ = ProfileState::Unreadable;
  } else {
    state_ = ProfileState::Read;  // UTF-16 files included: the system reads them
  }
}

uint32_t ProfileReading::Get(const char* section, const char* key, const char* def, char* buffer,
                             uint32_t size) const {
  if (contents_ == nullptr || contents_->path.empty()) {
    if (buffer != nullptr && size > 0) lstrcpynA(buffer, def != nullptr ? def : "", size);
    return buffer != nullptr && size > 0 ? lstrlenA(buffer) : 0;
  }
  // The system keeps the file it read last, so a load reads it once.
  return GetPrivateProfileStringA(section, key, def, buffer, size, contents_->path.c_str());
}

bool WriteProfileStrings(const ProfileValue* values, size_t count, const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
    return false;
  }
  // No lock here: the caller holds ProfileLock where one is needed.
  bool ok = true;
  for (size_t i = 0; i < count && ok; ++i) {
    ok = WritePrivateProfileStringA(values[i].section, values[i].key, values[i].value, path) != 0;
  }
  return ok;
}

namespace {

struct HeldLock {
  std::string key;
  HANDLE mutex;
  int count;
};

HeldLock* held = nullptr;  // one settings file per run

// The mutex's name: the full path with ASCII letters folded (the file
// system compares names so), hashed to fit any length of path.
std::string MutexName(const char* path) {
  char full[MAX_PATH] = {};
  DWORD n = GetFullPathNameA(path, MAX_PATH, full, nullptr);
  std::string name = n > 0 && n < MAX_PATH ? full : path;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : name) {
    c = FoldAscii(c);
    if (c == '/') c = '\\';
    hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  }
  char text[64];
  wsprintfA(text, "Local\\quilmo-settings-%08lx%08lx", static_cast<unsigned long>(hash >> 32),
            static_cast<unsigned long>(hash & 0xFFFFFFFFu));
  return text;
}

}  // namespace

bool ProfileLock::Lock(const char* path, const std::function<void()>& waiting) {
  if (held_ || path == nullptr || path[0] == '\0') return false;
  failed_ = true;
  std::string name = MutexName(path);
  if (held != nullptr) {
    if (held->key != name) {
      error_ = ERROR_LOCK_VIOLATION;
      return false;
    }
    ++held->count;
    key_ = name;
    held_ = true;
    failed_ = false;
    return true;
  }
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) {
    error_ = static_cast<int>(GetLastError());
    return false;
  }
  // An abandoned mutex (its holder ended without giving it up) is ours.
  DWORD got = WaitForSingleObject(mutex, 1000);
  if (got == WAIT_TIMEOUT) {
    if (waiting) waiting();
    got = WaitForSingleObject(mutex, INFINITE);
  }
  if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
    error_ = static_cast<int>(GetLastError());
    CloseHandle(mutex);
    return false;
  }
  held = new (std::nothrow) HeldLock{name, mutex, 1};
  if (held == nullptr) {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    error_ = ERROR_NOT_ENOUGH_MEMORY;
    return false;
  }
  key_ = name;
  held_ = true;
  failed_ = false;
  return true;
}

void ProfileLock::Unlock() {
  if (!held_ || held == nullptr) return;
  held_ = false;
  if (--held->count == 0) {
    ReleaseMutex(held->mutex);
    CloseHandle(held->mutex);
    delete held;
    held = nullptr;
  }
}

ProfileLock::~ProfileLock() { Unlock(); }

bool CurrentDirectory(char* buffer, uint32_t size) {
  // The result counts the NUL only when the buffer was too small.
  DWORD n = GetCurrentDirectoryA(size, buffer);
  return n > 0 && n < size;
}

}  // namespace quilmo
