// What the command line says on stderr, in the run's language: every line
// starts with "quilmo: ", then the file it is about, what happened and the
// system's reason ("quilmo: a.mid: cannot open the input file: No such file
// or directory"). --quiet leaves only the errors; --verbose adds a line per
// file.
#pragma once

#include <string>

#include "messages/messages.h"

namespace quilmo {

// A path as a line names it: "-" is standard input (or output).
std::string Shown(const std::string& path);

// What a message of the core says, after its file: the text (in the words
// of a line, where a box of the Windows program names the file in its own),
// then the count or the system's reason ("cannot open the input file: No
// such file or directory").
std::string What(const Message& message);
// The line of a message: "quilmo: FILE: " and What, without a line break.
std::string Line(const Message& message);
// Line(message) on stderr.
void SayError(const Message& message);
// "quilmo: " + text on stderr.
void SayLine(const std::string& text);
// A warning: SayLine unless --quiet.
void SayWarning(const std::string& text);

enum class Loudness { Quiet, Normal, Verbose };
void SetLoudness(Loudness loudness);
Loudness CurrentLoudness();

}  // namespace quilmo
