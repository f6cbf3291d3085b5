// What the command line says on stderr, in the run's language: the lines
// of messages/message_lines.h ("quilmo: a.mid: cannot open the input file:
// No such file or directory"). --quiet leaves only the errors; --verbose
// adds a line per file.
#pragma once

#include <string>

#include "messages/message_lines.h"
#include "messages/messages.h"

namespace quilmo {

// Line(message) on stderr.
void SayError(const Message& message);
// Line(text) on stderr.
void SayLine(const std::string& text);
// A warning: SayLine unless --quiet.
void SayWarning(const std::string& text);

enum class Loudness { Quiet, Normal, Verbose };
void SetLoudness(Loudness loudness);
Loudness CurrentLoudness();

}  // namespace quilmo
