#include "platform/workers.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace quilmo {
namespace {

struct JobQueue {
  const std::function<void(int)>* job;
  int count;
  std::atomic<int> next{0};

  static void Drain(void* queue) {
    JobQueue& q = *static_cast<JobQueue*>(queue);
    for (int i = q.next++; i < q.count; i = q.next++) (*q.job)(i);
  }
};

}  // namespace

void RunInParallel(int count, int threads, const std::function<void(int)>& job) {
  JobQueue queue;
  queue.job = &job;
  queue.count = count;
  std::vector<void*> started;
  int extra = std::min(threads, count) - 1;
  for (int i = 0; i < extra; ++i) {
    if (void* t = StartThread(&JobQueue::Drain, &queue)) started.push_back(t);
  }
  JobQueue::Drain(&queue);
  for (void* t : started) JoinThread(t);
}

}  // namespace quilmo
