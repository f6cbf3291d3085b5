#include "platform/workers.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

namespace quilmo {
namespace {

struct JobQueue {
  const std::function<void(int)>* job;
  int count;
  std::atomic<int> next{0};
  // The first exception a job threw (no memory, mostly). It ends the other
  // threads' draining and is thrown again in the caller once all have been
  // joined: a thread never ends the process.
  std::mutex failedLock;
  std::exception_ptr failed;

  static void Drain(void* queue) {
    JobQueue& q = *static_cast<JobQueue*>(queue);
    try {
      for (int i = q.next++; i < q.count; i = q.next++) (*q.job)(i);
    } catch (...) {
      std::lock_guard<std::mutex> hold(q.failedLock);
      if (!q.failed) q.failed = std::current_exception();
      q.next = q.count;
    }
  }
};

}  // namespace

void RunInParallel(int count, int threads, const std::function<void(int)>& job) {
  JobQueue queue;
  queue.job = &job;
  queue.count = count;
  std::vector<void*> started;
  int extra = std::min(threads, count) - 1;
  try {
    started.reserve(extra > 0 ? static_cast<size_t>(extra) : 0);
  } catch (...) {
    extra = 0;  // no room to keep threads: the caller does the work alone
  }
  for (int i = 0; i < extra; ++i) {
    if (void* t = StartThread(&JobQueue::Drain, &queue)) started.push_back(t);
  }
  JobQueue::Drain(&queue);
  for (void* t : started) JoinThread(t);
  if (queue.failed) std::rethrow_exception(queue.failed);
}

}  // namespace quilmo
