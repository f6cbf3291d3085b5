// A UserPrompt for tests: records every message and answers every question
// from a script, so that no test ever waits on a dialog.
#pragma once

#include <string>
#include <vector>

#include "platform/prompt.h"

namespace quilmo::test {

class RecordingPrompt : public UserPrompt {
 public:
  explicit RecordingPrompt(bool answer = false) : answer_(answer) {}
  void ShowMessage(const char* text) override { shown.push_back(text); }
  bool AskYesNo(const char* text) override {
    shown.push_back(std::string("?") + text);
    return answer_;
  }
  std::vector<std::string> shown;  // questions start with "?"

 private:
  bool answer_;
};

}  // namespace quilmo::test
