#include <thread>

#include "platform/workers.h"

namespace quilmo {

int ProcessorCount() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

void* StartThread(void (*entry)(void*), void* argument) {
  try {
    return new std::thread(entry, argument);
  } catch (...) {
    return nullptr;  // no thread to be had: the caller does the work itself
  }
}

void JoinThread(void* thread) {
  auto* t = static_cast<std::thread*>(thread);
  t->join();
  delete t;
}

}  // namespace quilmo
