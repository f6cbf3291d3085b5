// Everything the command line prints goes through here: standard output
// for listings, standard error for messages. Texts are in the program's
// code page; on a Windows console they are shown as Unicode, into a file or
// a pipe they go as the bytes they are (code page 932 there, UTF-8 here).
// The message lines are those of messages/message_lines.h ("quilmo: a.mid:
// cannot open the input file: No such file or directory"), in the run's
// language; --quiet leaves only the errors, --verbose adds a line per file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "messages/message_lines.h"
#include "messages/messages.h"

namespace quilmo {

void PrintOut(const std::string& text);
void PrintErr(const std::string& text);

// Line(message) on stderr.
void SayError(const Message& message);
// Line(text) on stderr.
void SayLine(const std::string& text);
// A warning: SayLine unless --quiet.
void SayWarning(const std::string& text);

enum class Loudness { Quiet, Normal, Verbose };
void SetLoudness(Loudness loudness);
Loudness CurrentLoudness();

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

#include "platform/console.h"
#include "platform/prompt.h"
#include "platform/whole_file.h"

namespace quilmo {

// Standard input as bytes, not text (Windows would turn CR LF into LF).
void BinaryStandardInput();
// Bytes to standard output as they are; false when not all were written.
bool WriteStandardOutput(const uint8_t* data, size_t size);

// "-", or a path that OwnStream finds to be standard output.
bool OnStandardOutput(const std::string& path);
// Bytes to OwnStream's descriptor (standard output as WriteStandardOutput
// writes it); false, with the system's reason in error, when not all were
// written.
bool WriteStream(int fd, const uint8_t* data, size_t size, int& error);

// An output of the run into its place: a stream (standard output for "-",
// or what OwnStream finds behind the path), or a whole file after the
// overwrite question; produce hands it over piece by piece. A failure is
// said to prompt, but for a reader of standard output that went away.
Written Deliver(const std::string& path, const std::function<void(const PieceWriter&)>& produce,
                UserPrompt& prompt);
Written Deliver(const std::string& path, const std::string& bytes, UserPrompt& prompt);

}  // namespace quilmo
