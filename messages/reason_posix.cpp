#include <cerrno>
#include <cstring>

#include "messages/messages.h"

namespace quilmo {

// The reasons a user meets most, in the catalogue so that a Japanese run
// says them in Japanese whatever translations the system has; any other
// is the C library's text.
std::string SystemReason(int error) {
  switch (error) {
    case kNotRegularFile:
      return Say(MsgId::ReasonNotRegular);
    case ENOENT:
      return Say(MsgId::ReasonNoEntry);
    case EACCES:
    case EPERM:
      return Say(MsgId::ReasonDenied);
    case EISDIR:
    case kIsDirectory:
      return Say(MsgId::ReasonIsDirectory);
    case kUtf16Text:
      return Say(MsgId::ReasonUtf16);
    case ENOTDIR:
      return Say(MsgId::ReasonNotDirectory);
    case ENOSPC:
      return Say(MsgId::ReasonNoSpace);
    case EROFS:
      return Say(MsgId::ReasonReadOnly);
    case ENAMETOOLONG:
      return Say(MsgId::ReasonNameTooLong);
    case ELOOP:
      return Say(MsgId::ReasonLoop);
    case EIO:
      return Say(MsgId::ReasonIo);
    case EFBIG:
      return Say(MsgId::ReasonTooLarge);
    case EPIPE:
      return Say(MsgId::ReasonPipe);
    default:
      return std::strerror(error);
  }
}

}  // namespace quilmo
