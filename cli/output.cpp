/*
 * Says messages at the run's loudness, remembers how standard output failed, and delivers an
 * output to a stream or a file. The writers report each result to NoteStandardOutput, which keeps
 * the first failure; the end of a run can then ask for the error or end by the pipe signal.
 */
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "cli/output.h"

namespace quilmo {
namespace {

Loudness g_loudness = Loudness::Normal;
int g_stdoutError = 0;
bool g_stdoutErrorSaid = false;
bool g_pipeSignalEnds = false;

}  // namespace

void SayError(const Message& message) { PrintErr(Line(message) + "\n"); }

void SayLine(const std::string& text) { PrintErr(Line(text) + "\n"); }

void SayWarning(const std::string& text) {
  if (g_loudness != Loudness::Quiet) SayLine(text);
}

void SetLoudness(Loudness loudness) { g_loudness = loudness; }
Loudness CurrentLoudness() { return g_loudness; }

void NoteStandardOutput(bool ok) {
  // errno is read here, so a writer must call this straight after the failing call; later failures
  // do not replace the first.
  if (!ok && g_stdoutError == 0) g_stdoutError = errno != 0 ? errno : EIO;
}

int StandardOutputError() { return g_stdoutErrorSaid ? 0 : g_stdoutError; }

bool OnStandardOutput(const std::string& path) { return path == "-" || OwnStream(path) == 1; }

void ForgetStandardOutputError() { g_stdoutErrorSaid = true; }

// Reads the stored error itself, so it still answers after ForgetStandardOutputError, when
// StandardOutputError gives 0.
bool StandardOutputReaderLeft() { return g_stdoutError == EPIPE; }

void NotePipeSignalEnds(bool ends) { g_pipeSignalEnds = ends; }

void EndAsByPipeSignal() {
#ifdef SIGPIPE
  if (!g_pipeSignalEnds) return;
  std::fflush(stderr);
  // The default action must be back before the raise, as main ignores SIGPIPE for the run.
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
#endif
}

// One picture into its place: standard output, or a whole file after the
// overwrite question; produce hands it over piece by piece.
Written Deliver(const std::string& path, const std::function<void(const PieceWriter&)>& produce,
                UserPrompt& prompt) {
  const int stream = path == "-" ? 1 : OwnStream(path);
  if (stream < 0) return WriteAskedFile(path, produce, prompt);
  bool written = true;
  int error = 0;
  produce([&](const char* data, size_t size) {
    // Once a piece fails, no later one is tried: WriteStream would set error back to 0 and lose
    // the reason. The result tells the producer the same.
    written = written && WriteStream(stream, reinterpret_cast<const uint8_t*>(data), size, error);
    return written;
  });
  if (written) return Written::Yes;
  if (stream == 1 && StandardOutputReaderLeft()) return Written::Failed;
  const std::string name = path == "-" ? Say(MsgId::StandardOutput) : path;
  prompt.ShowMessage(Msg(MsgId::CannotWrite, name, error));
  return Written::Failed;
}

Written Deliver(const std::string& path, const std::string& bytes, UserPrompt& prompt) {
  return Deliver(
      path, [&](const PieceWriter& write) { write(bytes.data(), bytes.size()); }, prompt);
}

}  // namespace quilmo
