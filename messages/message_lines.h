// A message as a line of text, the words the command line and the page
// show it in: "quilmo: " first, then the file it is about, what happened
// and the system's reason ("quilmo: a.mid: cannot open the input file: No
// such file or directory"). Text only: nothing here prints.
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

// A line: "quilmo: " + text, without a line break.
std::string Line(const std::string& text);
// A line about a file: "quilmo: FILE: " + text.
std::string Line(const std::string& file, const std::string& text);
// The line of a message: "quilmo: FILE: " and What (no file: no prefix of
// one).
std::string Line(const Message& message);

}  // namespace quilmo
