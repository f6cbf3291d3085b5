/*
 * Prints lines on standard error under one loudness for the whole process, which is checked here
 * for warnings alone: errors and plain lines pass even when quiet.
 */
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

void SetLoudness(Loudness loudness) { g_loudness = loudness; }
Loudness CurrentLoudness() { return g_loudness; }

}  // namespace quilmo
