// A drop for tests: the given paths in the given order, and a count of the
// times the batch finished it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/drop_source.h"

namespace quilmo::test {

class FakeDrop : public DropSource {
 public:
  explicit FakeDrop(std::vector<std::string> paths) : paths_(std::move(paths)) {}
  uint32_t Count() override { return static_cast<uint32_t>(paths_.size()); }
  uint32_t Path(uint32_t i, char* slot, uint32_t size) override {
    std::snprintf(slot, size, "%s", paths_.at(i).c_str());
    return static_cast<uint32_t>(paths_[i].size());
  }
  void Finish() override { ++finished; }
  int finished = 0;

 private:
  std::vector<std::string> paths_;
};

}  // namespace quilmo::test
