// The console of the command line: message lines on stderr.
#pragma once

#include <string>
#include <vector>

namespace quilmo {

// The program's arguments, argv[0] first: argv itself here; on Windows read
// wide from the command line and turned into the program's bytes
// (platform/win32/wide_path.h), so that a name outside code page 932 is kept.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// text and a line break on stderr, in the console's encoding.
void WriteConsoleLine(const char* text);
bool StdinIsTerminal();

}  // namespace quilmo
