// The run's temporary files, kept for whatever ends an interrupted run (the
// signal thread on POSIX, the console's control handler on Windows) to
// remove, and the folders already swept of old ones. Never destroyed: that
// thread may use the list while the process exits. Whoever makes or removes
// a temporary file holds the lock; the interruption takes it and keeps it,
// so that no new temporary file appears after it.
#pragma once

#include <mutex>
#include <string>
#include <unordered_set>

namespace quilmo {

struct RunTemporaries {
  std::mutex lock;
  std::unordered_set<std::string> names;
  std::unordered_set<std::string> swept;
};

inline RunTemporaries& TheRunTemporaries() {
  static RunTemporaries* run = new RunTemporaries;
  return *run;
}

// The name of a temporary file that was renamed or removed.
inline void ForgetTemporary(const std::string& name) {
  RunTemporaries& run = TheRunTemporaries();
  std::lock_guard<std::mutex> hold(run.lock);
  run.names.erase(name);
}

}  // namespace quilmo
