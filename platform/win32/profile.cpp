// The profile functions of Windows itself behind platform/profile.h, and
// the settings file's lock: LockFileEx on "NAME.lock" beside it.
#include "platform/profile.h"

#include <windows.h>

#include <new>
#include <string>
// windows.h maps WriteProfileString onto the win.ini function of that name.
#undef WriteProfileString

namespace quilmo {

const char kPathSeparator = '\\';

uint32_t ReadProfileString(const char* section, const char* key, const char* def, char* buffer,
                           uint32_t size, const char* path) {
  return GetPrivateProfileStringA(section, key, def, buffer, size, path);
}

bool WriteProfileString(const char* section, const char* key, const char* value, const char* path) {
  return WritePrivateProfileStringA(section, key, value, path) != 0;
}

ProfileReading::ProfileReading(const char* path) {
  if (path == nullptr) return;
  path_ = path;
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
  if (path_.empty()) {
    if (buffer != nullptr && size > 0) lstrcpynA(buffer, def != nullptr ? def : "", size);
    return buffer != nullptr && size > 0 ? lstrlenA(buffer) : 0;
  }
  // The system keeps the file it read last, so a load reads it once.
  return GetPrivateProfileStringA(section, key, def, buffer, size, path_.c_str());
}

bool WriteProfileStrings(const ProfileValue* values, size_t count, const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
    return false;
  }
  // The window program, one instance at a time, takes no lock (and leaves
  // no lock file); the command line's batch holds one around its load and
  // save (ProfileLock).
  bool ok = true;
  for (size_t i = 0; i < count && ok; ++i) {
    ok = WritePrivateProfileStringA(values[i].section, values[i].key, values[i].value, path) != 0;
  }
  return ok;
}

namespace {

struct HeldLock {
  std::string key;
  HANDLE file;
  int count;
};

HeldLock* held = nullptr;  // one settings file per run

}  // namespace

bool ProfileLock::Lock(const char* path) {
  if (held_ || path == nullptr || path[0] == '\0') return false;
  std::string name = std::string(path) + ".lock";
  if (name.size() >= MAX_PATH) return false;
  if (held != nullptr) {
    if (lstrcmpiA(held->key.c_str(), name.c_str()) != 0) return false;
    ++held->count;
    key_ = name;
    held_ = true;
    return true;
  }
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED at = {};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
    CloseHandle(file);
    return false;
  }
  held = new (std::nothrow) HeldLock{name, file, 1};
  if (held == nullptr) {
    CloseHandle(file);
    return false;
  }
  key_ = name;
  held_ = true;
  return true;
}

ProfileLock::~ProfileLock() {
  if (!held_ || held == nullptr) return;
  if (--held->count == 0) {
    OVERLAPPED at = {};
    UnlockFileEx(held->file, 0, 1, 0, &at);
    CloseHandle(held->file);
    delete held;
    held = nullptr;
  }
}

bool CurrentDirectory(char* buffer, uint32_t size) {
  // The result counts the NUL only when the buffer was too small.
  DWORD n = GetCurrentDirectoryA(size, buffer);
  return n > 0 && n < size;
}

}  // namespace quilmo
