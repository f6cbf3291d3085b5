#include <cerrno>

#include "cli/output.h"

namespace quilmo {
namespace {

int g_stdoutError = 0;
bool g_stdoutErrorSaid = false;

}  // namespace

void NoteStandardOutput(bool ok) {
  if (!ok && g_stdoutError == 0) g_stdoutError = errno != 0 ? errno : EIO;
}

int StandardOutputError() { return g_stdoutErrorSaid ? 0 : g_stdoutError; }

bool OnStandardOutput(const std::string& path) { return path == "-" || OwnStream(path) == 1; }

void ForgetStandardOutputError() { g_stdoutErrorSaid = true; }

}  // namespace quilmo
