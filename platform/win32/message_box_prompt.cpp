#include "platform/win32/message_box_prompt.h"

#include <windows.h>

namespace quilmo {

void MessageBoxPrompt::ShowMessage(const char* text) {
  MessageBoxA(nullptr, text, "Error!", MB_OK);
}

// Only an explicit No refuses; a box that could not be shown (result 0)
// counts as Yes, as the job expects of any answer but No.
bool MessageBoxPrompt::AskYesNo(const char* text) {
  return MessageBoxA(nullptr, text, "Error!", MB_YESNO) != IDNO;
}

}  // namespace quilmo
