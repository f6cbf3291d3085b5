// quilmo dump's walk on any file, and on what the converter makes of it, in
// memory through each of its outputs.
#include <string>
#include <vector>

#include "dump/dump.h"
#include "dump/dump_sinks.h"
#include "engine/engine.h"
#include "fuzz/fuzz_cases.h"
#include "tests/validity/smf_validity.h"

namespace quilmo {

namespace fuzz {
namespace {

// What an output writes of the bytes, and whether it finds them a whole file.
struct Dumped {
  bool whole;
  std::string text;
};

template <class Sink>
Dumped Dump(const uint8_t* data, size_t size) {
  Dumped d{false, ""};
  auto put = [&d](const std::string& piece) { d.text += piece; };
  auto drop = [](const std::string&) {};
  Sink sink(DumpOutput{Language::English, "dump.mid", put, drop, drop});
  d.whole = DumpFile(data, size, Language::English, sink);
  return d;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

uint32_t HeaderLength(const uint8_t* d, size_t size) {
  return size < 8 ? 0 : uint32_t{d[4]} << 24 | uint32_t{d[5]} << 16 | uint32_t{d[6]} << 8 | d[7];
}

}  // namespace

std::string DumpCase(const uint8_t* data, size_t size) {
  const bool whole = Dump<DumpListing>(data, size).whole;
  // The document says of the file what the status says.
  const Dumped json = Dump<DumpJson>(data, size);
  if (json.whole != whole) return "dump --json and the listing disagree on the file";
  if (EndsWith(json.text, "\"whole\": true\n}\n") != whole) {
    return "dump --json's \"whole\" is not its status";
  }
  // The records of midicsv may find more that they cannot hold, never less.
  if (Dump<DumpCsv>(data, size).whole && !whole) return "dump --csv calls a damaged file whole";
  // Two readers of the format agree: what the validity checker passes as a
  // converted file with a standard header, the listing finds undamaged.
  if (size > 0 && validity::CheckOutput(data, size).empty() && !whole) {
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
      HeaderLength(data, size) == 6 && !Dump<DumpListing>(out.data(), out.size()).whole) {
    return "dump calls the converter's output damaged";
  }
  return "";
}

}  // namespace fuzz
}  // namespace quilmo
