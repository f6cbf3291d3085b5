// Work spread over the machine's processors. The engine splits a large
// conversion into jobs that touch nothing of each other's; what starts a
// thread is implemented once per OS (platform/posix, platform/win32).
#pragma once

#include <functional>

namespace quilmo {

// How many threads can run at once here; at least 1.
int ProcessorCount();

// Runs job(i) for every i in [0, count), on up to `threads` threads (the
// calling one included), and returns when every job has ended. A thread
// that cannot be started leaves its share to the others: all jobs still run.
void RunInParallel(int count, int threads, const std::function<void(int)>& job);

// The per-OS part. StartThread returns nullptr when no thread could be
// started; JoinThread waits for the thread and frees what it held.
void* StartThread(void (*entry)(void*), void* argument);
void JoinThread(void* thread);

}  // namespace quilmo
