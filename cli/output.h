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

}  // namespace quilmo

namespace quilmo {

// Standard input as bytes, not text (Windows would turn CR LF into LF).
void BinaryStandardInput();
// Bytes to standard output as they are; false when not all were written.
bool WriteStandardOutput(const uint8_t* data, size_t size);

}  // namespace quilmo

namespace quilmo {

// One character of code page 932 (n bytes at p, a whole character) added
// to out as the console of this system shows it: UTF-8 here, the bytes
// themselves on Windows. False when it has no character there.
bool AppendCp932Character(std::string& out, const uint8_t* p, size_t n);

}  // namespace quilmo
