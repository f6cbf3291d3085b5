// How the core tells the user something or asks a question. The Windows
// program answers with MessageBoxA (no owner, caption "Error!"), the command
// line with a line on stderr and a prompt, the tests with a recorder. The
// core passes a message of the catalogue: its id and what it is about.
#pragma once

#include "messages/messages.h"

namespace quilmo {

class UserPrompt {
 public:
  virtual ~UserPrompt() = default;
  // An MB_OK message.
  virtual void ShowMessage(const Message& message) = 0;
  // An MB_YESNO question; false only for an explicit No.
  virtual bool AskYesNo(const Message& message) = 0;
};

}  // namespace quilmo
