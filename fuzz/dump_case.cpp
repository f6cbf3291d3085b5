// quilmo dump's reader on any file, and on what the converter makes of it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "cli/commands.h"
#include "engine/engine.h"
#include "fuzz/fuzz_cases.h"
#include "tests/validity/smf_validity.h"

namespace quilmo {

namespace fuzz {
namespace {

// quilmo dump FILE on the bytes, its listing thrown away.
int Dump(const uint8_t* data, size_t size, const std::string& path) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  CliOptions options;
  options.command = "dump";
  options.operands = {path};
  std::fflush(stdout);
  int saved = ::dup(STDOUT_FILENO);
  int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  int status = kDumpCommand.run(options);
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(null);
  return status;
}

uint32_t HeaderLength(const uint8_t* d, size_t size) {
  return size < 8 ? 0 : uint32_t{d[4]} << 24 | uint32_t{d[5]} << 16 | uint32_t{d[6]} << 8 | d[7];
}

}  // namespace

std::string DumpCase(const uint8_t* data, size_t size, const std::string& scratch) {
  std::string path = scratch + "/dump.mid";
  int status = Dump(data, size, path);
  if (status != kExitOk && status != kExitFailed) {
    return "dump ended with status " + std::to_string(status);
  }
  // Two readers of the format agree: what the validity checker passes as a
  // converted file with a standard header, the listing finds undamaged.
  if (size > 0 && validity::CheckOutput(data, size).empty() && status != kExitOk) {
    return "dump calls a good converted file damaged";
  }

  // And so for every output the converter writes from a standard header.
  Settings settings;
  SetDefaults(settings);
  ForceStartupValues(settings);
  ConversionState state;
  std::vector<uint8_t> out;
  ConvertStatus converted = ConvertBuffer(state, settings, data, size, out);
  if ((converted == ConvertStatus::Ok || converted == ConvertStatus::Truncated) &&
      HeaderLength(data, size) == 6 && Dump(out.data(), out.size(), path) != kExitOk) {
    return "dump calls the converter's output damaged";
  }
  return "";
}

}  // namespace fuzz
}  // namespace quilmo
