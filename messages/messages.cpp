/*
 * Turns a message id into text. The catalogue is expanded here into a table in the same order as
 * MsgId, so an id is also its entry's index. Say looks up the format in the run's language and has
 * FormatList fill in the arguments; BoxText goes through Format with the Japanese text.
 */
#include "messages/messages.h"

#include <cstdio>
#include <vector>

namespace quilmo {
namespace {

struct Entry {
  const char* name;
  const char* english;
  const char* japanese;
};

const Entry kCatalogue[] = {
#define MESSAGE(id, english, japanese) {#id, english, japanese},
#include "messages/catalogue.def"
#undef MESSAGE
};
static_assert(sizeof kCatalogue / sizeof kCatalogue[0] == static_cast<size_t>(MsgId::kCount),
              "one entry per id");

const Entry& EntryOf(MsgId id) {
  size_t i = static_cast<size_t>(id);
  // An id out of range, kCount included, falls back to the first entry.
  return kCatalogue[i < static_cast<size_t>(MsgId::kCount) ? i : 0];
}

}  // namespace

const char* Text(MsgId id, Language language) {
  const Entry& e = EntryOf(id);
  return language == Language::Japanese ? e.japanese : e.english;
}

const char* MessageName(MsgId id) { return EntryOf(id).name; }

std::string FormatList(const char* format, va_list args) {
  char small[256];
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  std::string out;
  // n leaves out the NUL: 255 characters still fit in small, 256 take the second pass. A negative
  // n, a failed format, gives an empty string.
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    out = small;
  } else if (n >= 0) {
    // A longer text (a JSON list of damage, a long path): measured, then made.
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    out.assign(big.data(), static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatList(format, args);
  va_end(args);
  return out;
}

std::string Say(MsgId id, ...) {
  va_list args;
  va_start(args, id);
  std::string out = FormatList(Text(id), args);
  va_end(args);
  return out;
}

std::string BoxText(const Message& message) {
  return Format(Text(message.id, Language::Japanese), message.file.c_str());
}

}  // namespace quilmo
