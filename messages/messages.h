// The message catalogue: every text the program shows a user, under one id,
// in English and in Japanese (catalogue.def holds them). The core passes a
// Message (an id and what it is about) to the UserPrompt; the Windows
// program shows its Japanese text, the command line a line in the run's
// language.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace quilmo {

enum class MsgId : uint16_t {
#define MESSAGE(id, english, japanese) id,
#include "messages/catalogue.def"
#undef MESSAGE
  kCount
};

enum class Language { English, Japanese };

// The language of this run, decided once: on POSIX Japanese when the first
// of LC_ALL, LC_MESSAGES and LANG that is set and not empty begins with
// "ja", English otherwise; the Windows programs speak Japanese.
Language RunLanguage();

// The text of id, a printf format, in the program's code page (UTF-8 on
// POSIX, code page 932 in the Windows build).
const char* Text(MsgId id, Language language);
inline const char* Text(MsgId id) { return Text(id, RunLanguage()); }
// The id's name as written in the catalogue ("InputOpen"), for tests.
const char* MessageName(MsgId id);

// printf into a string of whatever length the text takes.
std::string Format(const char* format, ...);
std::string FormatList(const char* format, va_list args);
// The text of id in the run's language, its arguments in place.
std::string Say(MsgId id, ...);

// The system's reason for an error number (errno on POSIX, GetLastError on
// Windows) in the run's language where the catalogue or the system has it.
// kNotRegularFile: a path that names a FIFO, a device or a socket;
// kIsDirectory: a folder where a file belongs (Windows has no number of
// its own for it); kUtf16Text: a settings file in UTF-16, which POSIX
// neither reads nor writes.
constexpr int kNotRegularFile = -1;
constexpr int kIsDirectory = -2;
constexpr int kUtf16Text = -3;
std::string SystemReason(int error);

// What the core tells the user: the id, the file it is about, the system's
// error number behind it and a count that matters (the tracks of a song
// with too many).
struct Message {
  MsgId id = MsgId::NoMemory;
  std::string file;
  int error = 0;
  long long count = 0;
};

inline Message Msg(MsgId id, std::string file = std::string(), int error = 0) {
  return Message{id, std::move(file), error, 0};
}

// The Windows program's text of a message: its Japanese with the file in
// place of its "%s", as the message boxes have always shown it.
std::string BoxText(const Message& message);

}  // namespace quilmo
