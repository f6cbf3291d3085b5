// Everything the command line prints goes through here: standard output
// for listings, standard error for messages. Texts are in the program's
// code page; on a Windows console they are shown as Unicode, into a file or
// a pipe they go as the bytes they are (code page 932 there, UTF-8 here).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quilmo {

void PrintOut(const std::string& text);
void PrintErr(const std::string& text);
// Standard output before a message, so that the two keep their order on a
// terminal.
void FlushOut();

// The first write or flush of standard output that failed (/dev/full, a
// closed pipe): its errno, or 0 when every one went through. Recorded by
// PrintOut, FlushOut and WriteStandardOutput.
int StandardOutputError();
void NoteStandardOutput(bool ok);
// Standard output as done with: a failure said once, as a line.
void ForgetStandardOutputError();
// Standard output failed because its reader went away (a closed pipe),
// which is no fault to say: the run ends as cat's would. Whether SIGPIPE
// ended the process when it started (before the program ignores it).
bool StandardOutputReaderLeft();
void NotePipeSignalEnds(bool ends);
// Where SIGPIPE ended the process as it started, it ends it now by that
// signal, as it ends cat; else it returns.
void EndAsByPipeSignal();

}  // namespace quilmo

namespace quilmo {

// Standard input as bytes, not text (Windows would turn CR LF into LF).
void BinaryStandardInput();
// Bytes to standard output as they are; false when not all were written.
bool WriteStandardOutput(const uint8_t* data, size_t size);

// The descriptor of this process's own that an output path names when a
// stream stands behind it (a pipe, a socket, a terminal or another device):
// /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N. Such an output is
// written as a stream, as "-" is, since no file can be put in its place.
// -1 for any other path and for those with a regular file behind them,
// which the whole-file writer replaces (and always on Windows).
int OwnStream(const std::string& path);
// "-", or a path that OwnStream finds to be standard output.
bool OnStandardOutput(const std::string& path);
// Bytes to OwnStream's descriptor (standard output as WriteStandardOutput
// writes it); false, with the system's reason in error, when not all were
// written.
bool WriteStream(int fd, const uint8_t* data, size_t size, int& error);

// How many more files this process may hold open at once: its limit of
// open files less those open now; SIZE_MAX where it has no such limit
// (Windows).
size_t OpenFilesLeft();

// The descriptor is a terminal, where binary output (a song, a PNG) is
// refused unless forced, as gzip refuses it.
bool StreamIsTerminal(int fd);

}  // namespace quilmo
