#include "cli/say.h"

#include "cli/output.h"

namespace quilmo {
namespace {

Loudness g_loudness = Loudness::Normal;

}  // namespace

void SayError(const Message& message) { PrintErr(Line(message) + "\n"); }

void SayLine(const std::string& text) { PrintErr(Line(text) + "\n"); }

void SayWarning(const std::string& text) {
  if (g_loudness != Loudness::Quiet) SayLine(text);
}

size_t DisplayWidth(const std::string& text) {
#ifdef _WIN32
  // Code page 932: a wide character is two bytes.
  return text.size();
#else
  size_t w = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    w += n >= 3 ? 2 : 1;
    i += n;
  }
  return w;
#endif
}

void SetLoudness(Loudness loudness) { g_loudness = loudness; }
Loudness CurrentLoudness() { return g_loudness; }

}  // namespace quilmo
