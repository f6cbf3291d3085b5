// A UserPrompt for tests: records every message as the Windows program
// shows it and answers every question from a script, so that no test ever
// waits on a dialog.
#pragma once

#include <string>
#include <vector>

#include "platform/prompt.h"

namespace quilmo::test {

class RecordingPrompt : public UserPrompt {
 public:
  explicit RecordingPrompt(bool answer = false) : answer_(answer) {}
  void ShowMessage(const Message& message) override {
    shown.push_back(BoxText(message));
    messages.push_back(message);
  }
  bool AskYesNo(const Message& message) override {
    shown.push_back("?" + BoxText(message));
    messages.push_back(message);
    return answer_;
  }
  std::vector<std::string> shown;  // questions start with "?"
  std::vector<Message> messages;   // as the core passed them

 private:
  bool answer_;
};

}  // namespace quilmo::test
