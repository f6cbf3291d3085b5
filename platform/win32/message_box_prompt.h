// The Windows program's UserPrompt: message boxes without an owner window, so
// that the main window stays enabled while one of them waits.
#pragma once

#include "platform/prompt.h"

namespace quilmo {

class MessageBoxPrompt : public UserPrompt {
 public:
  void ShowMessage(const Message& message) override;
  bool AskYesNo(const Message& message) override;
};

}  // namespace quilmo
