#include <cerrno>
#include <csignal>
#include <cstdio>

#include "cli/output.h"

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

}  // namespace quilmo
