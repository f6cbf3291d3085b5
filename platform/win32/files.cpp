// Windows files. The input is opened with share mode 0, so while it is open
// nobody, this program included, can open the same file again: an output
// path that spells the input another way fails to be created, and a rename
// over it is refused. Outputs go through a temporary file beside them that
// MoveFileExW puts in their place. Every file is opened, made, renamed and
// removed through the wide API (platform/win32/wide_path.h), so that a name
// outside code page 932 is found too.
#include "platform/files.h"
#include "platform/run_temporaries.h"

#include "messages/messages.h"
#include "platform/win32/interrupted.h"
#include "platform/win32/wide_path.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <string>

namespace quilmo {
namespace {

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
intptr_t FromHandle(HANDLE h) { return reinterpret_cast<intptr_t>(h); }
const intptr_t kNoHandle = FromHandle(INVALID_HANDLE_VALUE);

// Where the last part of a path starts: behind its last "\\", "/" or the
// ":" of a drive, read in whole characters of the ANSI code page (a trail
// byte may look like a backslash).
size_t LastPartStart(const std::string& path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size();) {
    if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size()) {
      i += 2;
      continue;
    }
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') start = i + 1;
    ++i;
  }
  return start;
}

// ".BASE.quilmo-tmp-XXXXXX" or ".quilmo-tmp-XXXXXX", XXXXXX six
// hexadecimal digits: a temporary file as MakeTemporary names them.
bool IsTemporaryName(const wchar_t* name) {
  static const wchar_t marker[] = L".quilmo-tmp-";
  size_t length = std::wcslen(name);
  size_t tail = sizeof marker / sizeof marker[0] - 1 + 6;
  if (name[0] != L'.' || length < tail) return false;
  if (std::wcsncmp(name + length - tail, marker, tail - 6) != 0) return false;
  for (size_t i = length - 6; i < length; ++i) {
    if (!std::iswxdigit(name[i])) return false;
  }
  return true;
}

// Removes the temporary files in dir ("" the current one) last written more
// than a day ago, what a killed run left. Called with the run's list locked,
// once a run for each directory.
void SweepOldTemporaries(const std::string& dir) {
  const std::wstring wideDir = WidePath(dir);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((wideDir + L"*.quilmo-tmp-*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  auto ticks = [](const FILETIME& t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  const uint64_t day = 24ull * 60 * 60 * 10000000;  // in 100 ns
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        IsTemporaryName(found.cFileName) && ticks(found.ftLastWriteTime) + day < ticks(now)) {
      DeleteFileW((wideDir + found.cFileName).c_str());
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

// Removes a temporary file, then its name from the list: an interruption
// in between finds it gone.
void RemoveTemporary(const std::string& name) {
  DeleteFileW(WidePath(name).c_str());
  ForgetTemporary(name);
}

// A new temporary file beside target, or INVALID_HANDLE_VALUE. Opened with
// delete shared, so that the control handler may remove it while it is
// being written (it goes when its handle closes). Its name is listed until
// it is renamed or removed.
HANDLE MakeTemporary(const std::string& target, std::string& name) {
  size_t cut = LastPartStart(target);
  std::string dir = target.substr(0, cut);
  std::string base = target.substr(cut);
  RunTemporaries& run = TheRunTemporaries();
  std::lock_guard<std::mutex> hold(run.lock);
  if (run.swept.insert(dir).second) SweepOldTemporaries(dir);
  // Shared by the --jobs workers, each making its own temporary files.
  static std::atomic<unsigned> counter{0};
  for (const std::string& stem : {"." + base + ".quilmo-tmp-", std::string(".quilmo-tmp-")}) {
    if (dir.size() + stem.size() + 6 >= MAX_PATH) continue;
    for (int attempt = 0; attempt < 100; ++attempt) {
      char tail[16];
      unsigned seed = GetCurrentProcessId() * 2654435761u + GetTickCount() +
                      (counter.fetch_add(1) + 1) * 40503u;
      std::snprintf(tail, sizeof tail, "%06X", seed & 0xFFFFFFu);
      name = dir + stem + tail;
      HANDLE h = CreateFileW(WidePath(name).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        try {
          run.names.insert(name);
        } catch (...) {
          CloseHandle(h);
          DeleteFileW(WidePath(name).c_str());
          name.clear();
          throw;
        }
        return h;
      }
      DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
  }
  name.clear();
  return INVALID_HANDLE_VALUE;
}

}  // namespace

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const char* path) {
  Close();
  const std::wstring wide = WidePath(path);
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // A directory does not open without backup semantics: said as such.
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesW(wide.c_str());
    bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    SetLastError(folder ? static_cast<DWORD>(kIsDirectory) : error);
    return false;
  }
  // A pipe or a device opens, and is refused here.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    SetLastError(static_cast<DWORD>(kNotRegularFile));
    return false;
  }
  handle_ = FromHandle(h);
  return true;
}

int LastFileError() { return static_cast<int>(GetLastError()); }

bool InputFile::Size(uint64_t& size) {
  LARGE_INTEGER n;
  if (handle_ == kNoHandle || !GetFileSizeEx(AsHandle(handle_), &n) || n.QuadPart < 0) {
    return false;
  }
  size = static_cast<uint64_t>(n.QuadPart);
  return true;
}

bool InputFile::Read(void* data, size_t size, size_t& got) {
  got = 0;
  if (handle_ == kNoHandle) return false;
  uint8_t* p = static_cast<uint8_t*>(data);
  while (got < size) {
    DWORD want = static_cast<DWORD>(std::min<size_t>(size - got, 0x40000000u));
    DWORD n = 0;
    if (!ReadFile(AsHandle(handle_), p + got, want, &n, nullptr)) return false;
    if (n == 0) break;
    got += n;
  }
  return true;
}

bool InputFile::IsSameFile(const char* path) {
  if (handle_ == kNoHandle) return false;
  // No access asked for: this opens even a file that is open unshared.
  HANDLE other =
      CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a, b;
  bool same = GetFileInformationByHandle(AsHandle(handle_), &a) &&
              GetFileInformationByHandle(other, &b) &&
              a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
              a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(other);
  return same;
}

bool InputFile::ReadAll(std::vector<uint8_t>& out) {
  if (handle_ == kNoHandle) return false;
  LARGE_INTEGER size;
  size_t hint = 0;
  if (GetFileSizeEx(AsHandle(handle_), &size) && size.QuadPart > 0) {
    hint = static_cast<size_t>(size.QuadPart);
  }
  size_t have = out.size();
  out.resize(have + hint + 1);  // one more byte notices a file that grew
  for (;;) {
    if (have == out.size()) out.resize(out.size() + out.size() / 2 + 65536);
    DWORD want = static_cast<DWORD>(std::min<size_t>(out.size() - have, 0x40000000u));
    DWORD got = 0;
    if (!ReadFile(AsHandle(handle_), out.data() + have, want, &got, nullptr)) {
      out.resize(have);
      return false;
    }
    if (got == 0) break;
    have += got;
  }
  out.resize(have);
  return true;
}

void InputFile::Close() {
  if (handle_ == kNoHandle) return;
  CloseHandle(AsHandle(handle_));
  handle_ = kNoHandle;
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Create(const char* path) {
  if (handle_ != kNoHandle) return false;
  written_ = 0;
  target_ = path;
  DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A read-only file is not replaced, whoever runs the program (Wine's
    // root may open it for writing all the same).
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
    // Opened for writing, unshared and without truncating, the existing
    // output shows whether it may be replaced: a read-only file, a file
    // held open (the input among them) or locked fails here.
    HANDLE probe = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(probe) != FILE_TYPE_DISK) {
      handle_ = FromHandle(probe);  // a device (NUL, a console) is written as it is
      direct_ = true;
      return true;
    }
    CloseHandle(probe);
  }
  HANDLE h = MakeTemporary(target_, temporary_);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = FromHandle(h);
  direct_ = false;
  return true;
}

bool OutputFile::Write(const void* data, size_t size) {
  if (handle_ == kNoHandle) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    DWORD want = static_cast<DWORD>(std::min<size_t>(size, 0x40000000u));
    DWORD put = 0;
    if (!WriteFile(AsHandle(handle_), p, want, &put, nullptr) || put == 0) {
      return false;
    }
    p += put;
    size -= put;
    written_ += put;
  }
  return true;
}

bool OutputFile::Commit(CommitGroup* group) {
  if (handle_ == kNoHandle) return false;
  HANDLE h = AsHandle(handle_);
  handle_ = kNoHandle;
  if (direct_) return CloseHandle(h) != 0;
  if (group != nullptr) {
    // A batch's file is not flushed on its own: it is closed complete and
    // moved over its output with the others (CommitGroup::Land).
    if (CloseHandle(h) == 0) {
      RemoveTemporary(temporary_);
      temporary_.clear();
      return false;
    }
    try {
      group->entries_.push_back(CommitGroup::Entry{kNoHandle, temporary_, target_, 0});
    } catch (...) {
      RemoveTemporary(temporary_);
      temporary_.clear();
      throw;
    }
    group->bytes_ += written_;
    temporary_.clear();
    return true;
  }
  bool ok = FlushFileBuffers(h) != 0;
  ok = CloseHandle(h) != 0 && ok;
  ok = ok && MoveFileExW(WidePath(temporary_).c_str(), WidePath(target_).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (ok) {
    ForgetTemporary(temporary_);
  } else {
    RemoveTemporary(temporary_);
  }
  temporary_.clear();
  return ok;
}

void OutputFile::Discard() {
  if (handle_ == kNoHandle) return;
  CloseHandle(AsHandle(handle_));
  handle_ = kNoHandle;
  if (!direct_ && !temporary_.empty()) RemoveTemporary(temporary_);
  temporary_.clear();
}

bool SameFile(const char* a, const char* b) {
  HANDLE ha =
      CreateFileW(WidePath(a).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  HANDLE hb =
      CreateFileW(WidePath(b).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  bool same = false;
  if (ha != INVALID_HANDLE_VALUE && hb != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    same = GetFileInformationByHandle(ha, &ia) && GetFileInformationByHandle(hb, &ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
  } else if (ha == INVALID_HANDLE_VALUE && hb == INVALID_HANDLE_VALUE &&
             GetFileAttributesW(WidePath(a).c_str()) == INVALID_FILE_ATTRIBUTES &&
             GetFileAttributesW(WidePath(b).c_str()) == INVALID_FILE_ATTRIBUTES) {
    // Neither exists yet: the same full name, letter case aside.
    wchar_t fa[MAX_PATH], fb[MAX_PATH];
    DWORD na = GetFullPathNameW(WidePath(a).c_str(), MAX_PATH, fa, nullptr);
    DWORD nb = GetFullPathNameW(WidePath(b).c_str(), MAX_PATH, fb, nullptr);
    same = na > 0 && na < MAX_PATH && nb > 0 && nb < MAX_PATH && lstrcmpiW(fa, fb) == 0;
  }
  if (ha != INVALID_HANDLE_VALUE) CloseHandle(ha);
  if (hb != INVALID_HANDLE_VALUE) CloseHandle(hb);
  return same;
}

bool PathExists(const char* path) {
  return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MakeDirectory(const char* path) {
  return CreateDirectoryW(WidePath(path).c_str(), nullptr) != 0;
}

}  // namespace quilmo

namespace quilmo {

bool InputFile::IsSameFile(const OutputFile& output) { return IsSameFile(output.target_.c_str()); }

void OutputFile::Look(const char* path) {
  target_ = path;
  looked_ = true;
  exists_ = PathExists(path);
}

bool OutputFile::Exists() const { return looked_ && exists_; }

bool OutputFile::Create() { return looked_ && Create(std::string(target_).c_str()); }

// A batch's files are closed when they join a group.
size_t CommitGroup::MaxFiles(size_t wanted, size_t, size_t) { return wanted; }

CommitGroup::~CommitGroup() {
  for (Entry& e : entries_) RemoveTemporary(e.temporary);
}

std::vector<std::pair<size_t, bool>> CommitGroup::Land() {
  // No flush per file: each closed file is moved over its output, the move
  // written through to the disk.
  std::vector<std::pair<size_t, bool>> landed;
  landed.reserve(entries_.size());
  for (Entry& e : entries_) {
    bool ok = MoveFileExW(WidePath(e.temporary).c_str(), WidePath(e.target).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (ok) {
      ForgetTemporary(e.temporary);
    } else {
      RemoveTemporary(e.temporary);
    }
    landed.emplace_back(e.tag, ok);
  }
  entries_.clear();
  bytes_ = 0;
  return landed;
}

FileKey IdentifyFile(const char* path) {
  FileKey key;
  auto identify = [&](const char* name) {
    HANDLE h = CreateFileW(WidePath(name).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return false;
    key.volume = info.dwVolumeSerialNumber;
    key.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
  };
  if (identify(path)) return key;
  // Not there yet: the directory it would be made in, and its name without
  // letter case, as the file system compares names.
  std::string text = path;
  size_t cut = LastPartStart(text);
  std::string dir = cut == 0 ? std::string(".") : text.substr(0, cut);
  std::string base = text.substr(cut);
  if (!identify(dir.c_str())) {
    key = FileKey();
    key.name = path;
    return key;
  }
  std::vector<char> folded(base.begin(), base.end());
  folded.push_back('\0');
  CharUpperBuffA(folded.data(), static_cast<DWORD>(base.size()));
  key.name = std::string("\\") + folded.data();
  return key;
}

BOOL WINAPI win32::RemoveTemporariesOnConsoleEnd(DWORD) {
  // The list stays locked: no new temporary file from here to the end.
  RunTemporaries& run = TheRunTemporaries();
  run.lock.lock();
  for (const std::string& name : run.names) DeleteFileW(WidePath(name).c_str());
  return FALSE;
}

void RemoveTemporariesWhenInterrupted() {
  SetConsoleCtrlHandler(win32::RemoveTemporariesOnConsoleEnd, TRUE);
}

}  // namespace quilmo
