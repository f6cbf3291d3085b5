/*
 * Runs a plain function on a Windows thread: StartThread hands out a heap block as an opaque
 * pointer, ThreadMain works from it, and JoinThread waits before freeing it.
 */
#include <windows.h>

#include <new>

#include "platform/workers.h"

namespace quilmo {
namespace {

struct ThreadStart {
  void (*entry)(void*);
  void* argument;
  HANDLE handle;
};

DWORD WINAPI ThreadMain(LPVOID start) {
  auto* s = static_cast<ThreadStart*>(start);
  s->entry(s->argument);
  return 0;
}

}  // namespace

int ProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors == 0 ? 1 : static_cast<int>(info.dwNumberOfProcessors);
}

void* StartThread(void (*entry)(void*), void* argument) {
  auto* s = new (std::nothrow) ThreadStart{entry, argument, nullptr};
  if (s == nullptr) return nullptr;
  // ThreadMain may run before handle is stored, so it must read only entry and argument.
  s->handle = CreateThread(nullptr, 0, ThreadMain, s, 0, nullptr);
  if (s->handle == nullptr) {
    delete s;
    return nullptr;  // no thread to be had: the caller does the work itself
  }
  return s;
}

// Call once per thread, as the block is gone afterwards.
void JoinThread(void* thread) {
  auto* s = static_cast<ThreadStart*>(thread);
  WaitForSingleObject(s->handle, INFINITE);
  CloseHandle(s->handle);
  delete s;
}

}  // namespace quilmo
