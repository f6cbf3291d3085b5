#include <cerrno>
#include <csignal>
#include <cstdio>

#include "cli/output.h"
#include "cli/say.h"

namespace quilmo {
namespace {

int g_stdoutError = 0;
bool g_stdoutErrorSaid = false;
bool g_pipeSignalEnds = false;

}  // namespace

void NoteStandardOutput(bool ok) {
  if (!ok && g_stdoutError == 0) g_stdoutError = errno != 0 ? errno : EIO;
}

int StandardOutputError() { return g_stdoutErrorSaid ? 0 : g_stdoutError; }

bool OnStandardOutput(const std::string& path) { return path == "-" || OwnStream(path) == 1; }

void ForgetStandardOutputError() { g_stdoutErrorSaid = true; }

bool StandardOutputReaderLeft() { return g_stdoutError == EPIPE; }

void NotePipeSignalEnds(bool ends) { g_pipeSignalEnds = ends; }

void EndAsByPipeSignal() {
#ifdef SIGPIPE
  if (!g_pipeSignalEnds) return;
  std::fflush(stderr);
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
    written = written && WriteStream(stream, reinterpret_cast<const uint8_t*>(data), size, error);
    return written;
  });
  if (written) return Written::Yes;
  if (stream == 1 && StandardOutputReaderLeft()) return Written::Failed;
  SayError(Msg(MsgId::CannotWrite, path == "-" ? Say(MsgId::StandardOutput) : path, error));
  return Written::Failed;
}

Written Deliver(const std::string& path, const std::string& bytes, UserPrompt& prompt) {
  return Deliver(
      path, [&](const PieceWriter& write) { write(bytes.data(), bytes.size()); }, prompt);
}

}  // namespace quilmo
