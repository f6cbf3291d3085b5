// How the core tells the user something or asks a question. The Windows
// program answers with MessageBoxA (no owner, caption "Error!"), the command
// line with a line on stderr and a prompt, the tests with a recorder.
#pragma once

namespace quilmo {

class UserPrompt {
 public:
  virtual ~UserPrompt() = default;
  // An MB_OK message; text in the program's own code page.
  virtual void ShowMessage(const char* text) = 0;
  // An MB_YESNO question; false only for an explicit No.
  virtual bool AskYesNo(const char* text) = 0;
};

}  // namespace quilmo
