#include "platform/win32/message_box_prompt.h"

#include <windows.h>

namespace quilmo {

void MessageBoxPrompt::ShowMessage(const Message& message) {
  MessageBoxA(nullptr, BoxText(message).c_str(), "Error!", MB_OK);
}

// Only an explicit No refuses; a box that could not be shown (result 0)
// counts as Yes, as the job expects of any answer but No.
bool MessageBoxPrompt::AskYesNo(const Message& message) {
  return MessageBoxA(nullptr, BoxText(message).c_str(), "Error!", MB_YESNO) != IDNO;
}

}  // namespace quilmo
