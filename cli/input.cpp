// Reading an input for the commands, and the warnings for headers the
// converter reads in its own way.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "engine/engine.h"
#include "platform/files.h"

namespace quilmo {

namespace {

// Standard input added to bytes until they hold limit bytes or the input
// ends; false when a read failed (errno says why).
bool ReadStandardInput(std::vector<uint8_t>& bytes, uint64_t limit) {
  BinaryStandardInput();
  uint8_t buffer[65536];
  while (bytes.size() < limit) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, limit - bytes.size()));
    size_t n = std::fread(buffer, 1, want, stdin);
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (n < want) break;
  }
  return std::ferror(stdin) == 0;
}

}  // namespace

bool ReadInput(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  // As the converter: a file larger than 1 GiB is not held in memory.
  constexpr uint64_t kLimit = uint64_t{1} << 30;
  if (path == "-") {
    // The header first: a stream that is no song is not read on (dump -
    // < /dev/zero ends at once), and no stream is read past the limit.
    if (!ReadStandardInput(bytes, 14) ||
        (ReadSongHeader(bytes.data(), bytes.size()).whole &&
         !ReadStandardInput(bytes, kLimit + 1))) {
      error = Line(Msg(MsgId::CannotRead, "-", errno));
      return false;
    }
    if (bytes.size() > kLimit) {
      error = Line(Msg(MsgId::InputTooLarge, "-"));
      return false;
    }
    return true;
  }
  InputFile input;
  uint64_t size = 0;
  if (!input.Open(path.c_str())) {
    error = Line(Msg(MsgId::InputOpen, path, LastFileError()));
    return false;
  }
  if (input.Size(size) && size > kLimit) {
    error = Line(Msg(MsgId::InputTooLarge, path));
    return false;
  }
  if (input.ReadAll(bytes)) return true;
  error = Line(Msg(MsgId::CannotRead, path, LastFileError()));
  return false;
}

}  // namespace quilmo
