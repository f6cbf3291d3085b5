// The console of the command line: message lines on stderr.
#pragma once

namespace quilmo {

// text and a line break on stderr, in the console's encoding.
void WriteConsoleLine(const char* text);
bool StdinIsTerminal();

}  // namespace quilmo
