// Windows files. The input is opened with share mode 0, so while it is open
// nobody, this program included, can open the same file again: an output
// path that spells the input another way fails to be created.
#include "platform/files.h"

#include <windows.h>

#include <algorithm>

namespace quilmo {
namespace {

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
intptr_t FromHandle(HANDLE h) { return reinterpret_cast<intptr_t>(h); }
const intptr_t kNoHandle = FromHandle(INVALID_HANDLE_VALUE);

}  // namespace

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const char* path) {
  Close();
  HANDLE h = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // A directory does not open without backup semantics; a pipe or a device
  // does, and is refused here.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return false;
  }
  handle_ = FromHandle(h);
  return true;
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
    DWORD want = static_cast<DWORD>(
        std::min<size_t>(out.size() - have, 0x40000000u));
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

OutputFile::~OutputFile() {
  if (handle_ != kNoHandle) CloseHandle(AsHandle(handle_));
}

bool OutputFile::Create(const char* path) {
  if (handle_ != kNoHandle) return false;
  // CREATE_ALWAYS truncates only when the open succeeds, so a file that is
  // held open (the input among them) is left as it was.
  HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = FromHandle(h);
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
  }
  return true;
}

bool OutputFile::Close() {
  if (handle_ == kNoHandle) return false;
  HANDLE h = AsHandle(handle_);
  handle_ = kNoHandle;
  return CloseHandle(h) != 0;
}

bool PathExists(const char* path) {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool MakeDirectory(const char* path) {
  return CreateDirectoryA(path, nullptr) != 0;
}

}  // namespace quilmo
