// The console of the command line: its arguments, and what the system tells
// of its terminal, its streams and its open files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quilmo {

// The program's arguments, argv[0] first: argv itself here; on Windows read
// wide from the command line and turned into the program's bytes
// (platform/win32/wide_path.h), so that a name outside code page 932 is kept.
std::vector<std::string> ProgramArguments(int argc, char** argv);

bool StdinIsTerminal();

// The descriptor of this process's own that an output path names when a
// stream stands behind it (a pipe, a socket, a terminal or another device):
// /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N. Such an output is
// written as a stream, as "-" is, since no file can be put in its place.
// -1 for any other path and for those with a regular file behind them,
// which the whole-file writer replaces (and always on Windows).
int OwnStream(const std::string& path);

// How many more files this process may hold open at once: its limit of
// open files less those open now; SIZE_MAX where it has no such limit
// (Windows).
size_t OpenFilesLeft();

// The descriptor is a terminal, where binary output (a song, a PNG) is
// refused unless forced, as gzip refuses it.
bool StreamIsTerminal(int fd);

}  // namespace quilmo
