#include <windows.h>

#include "messages/messages.h"

namespace quilmo {

// The reasons a user meets most from the catalogue, so that they are in
// the run's language whatever the system has installed; any other is the
// system's own text, in Japanese where Windows has it.
std::string SystemReason(int error) {
  switch (error) {
    case kNotRegularFile:
      return Say(MsgId::ReasonNotRegular);
    case kIsDirectory:
      return Say(MsgId::ReasonIsDirectory);
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return Say(MsgId::ReasonNoEntry);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return Say(MsgId::ReasonDenied);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Say(MsgId::ReasonNoSpace);
    case ERROR_WRITE_PROTECT:
      return Say(MsgId::ReasonReadOnly);
    case ERROR_FILENAME_EXCED_RANGE:
      return Say(MsgId::ReasonNameTooLong);
    default:
      break;
  }
  char buffer[512];
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD n =
      FormatMessageA(flags, nullptr, static_cast<DWORD>(error),
                     MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), buffer, sizeof buffer, nullptr);
  if (n == 0) {
    n = FormatMessageA(flags, nullptr, static_cast<DWORD>(error), 0, buffer, sizeof buffer,
                       nullptr);
  }
  std::string text(buffer, n);
  // One line: the system ends its texts with a full stop and a line break.
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text.empty() ? Say(MsgId::ReasonUnknown, error) : text;
}

}  // namespace quilmo
