// The writers of the command line on any song and any name: the report's
// JSON (one file and a batch), the piano roll's SVG and dump's JSON, each
// read back by a strict parser; dump's listing and CSV as well-formed
// text.
#include <expat.h>

#include <vector>

#include "dump/dump.h"
#include "dump/dump_sinks.h"
#include "engine/engine.h"
#include "fuzz/fuzz_cases.h"
#include "fuzz/strict_json.h"
#include "report/report.h"
#include "roll/roll_svg.h"
#include "text/valid_text.h"

namespace quilmo::fuzz {
namespace {

// "" when the bytes are one well-formed XML document, by expat.
std::string CheckXml(const std::string& text) {
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (parser == nullptr) return "";
  std::string error;
  // The 1 marks this as the last piece of text, so an element left open at the end is an error
  // too.
  if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_OK) {
    error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
            std::to_string(XML_GetCurrentLineNumber(parser));
  }
  XML_ParserFree(parser);
  return error;
}

// What quilmo dump writes of the song in one of its layouts, made in memory.
template <class Sink>
std::string Dumped(const uint8_t* song, size_t size) {
  std::string text;
  auto put = [&text](const std::string& piece) { text += piece; };
  auto drop = [](const std::string&) {};
  Sink sink(DumpOutput{RunLanguage(), "writers.mid", put, drop, drop});
  DumpFile(song, size, RunLanguage(), sink);
  return text;
}

std::string Named(const char* what, const std::string& fault) {
  return fault.empty() ? "" : std::string(what) + ": " + fault;
}

}  // namespace

std::string WritersCase(const uint8_t* data, size_t size, const std::string&) {
  if (size < 2) return "";
  const uint8_t flags = data[0];
  const size_t nameLength = std::min<size_t>(data[1] & 63u, size - 2);
  const std::string name(reinterpret_cast<const char*>(data + 2), nameLength);
  const uint8_t* song = data + 2 + nameLength;
  const size_t songSize = size - 2 - nameLength;

  Settings settings;
  SetDefaults(settings);
  ForceStartupValues(settings);
  ConversionState state;
  FileReport file{name, name + ".fem", false, {}};
  file.report.keepNotes = true;
  state.report = &file.report;
  std::vector<uint8_t> out;
  ConvertStatus status = ConvertBuffer(state, settings, song, songSize, out);
  file.converted = status == ConvertStatus::Ok || status == ConvertStatus::Truncated;

  std::string fault = Named("report", StrictJson::Check(ReportJson(file, settings)));
  if (!fault.empty()) return fault;
  FileReport other{std::string(name.rbegin(), name.rend()), name, false, {}};
  fault = Named("batch report", StrictJson::Check(BatchReportJson({file, other, file}, settings)));
  if (!fault.empty()) return fault;

  if (file.converted) {
    RollPicture picture;
    picture.name = name;
    const double length = RollLength(file.report);
    switch (flags & 3) {
      case 1:
        picture.from = length * (flags >> 2) / 64.0;
        break;
      case 2:
        picture.to = length * (flags >> 2) / 64.0;
        break;
      case 3:
        picture.from = 1e16;
        picture.to = 1e300;
        break;
    }
    std::string svg, error;
    const bool drawn = RollSvg(file.report, settings, picture, svg, error);
    if (drawn) {
      if (!IsCleanUtf8(svg.data(), svg.size())) return "roll: not clean UTF-8";
      fault = Named("roll", CheckXml(svg));
      if (!fault.empty()) return fault;
    } else if (!svg.empty() || error.find("--from and --to") == std::string::npos) {
      return "roll: refused without naming --from and --to";
    }
    // The picture drawn from the song's notes handed over one by one is
    // the same, or refused the same.
    RollDrawing drawing(settings, picture);
    drawing.Measure(song, songSize);
    std::string streamed, streamError;
    const bool streamedDrawn = drawing.Gather(song, songSize, streamError);
    if (streamedDrawn) {
      drawing.Write([&](const char* piece, size_t n) {
        streamed.append(piece, n);
        return true;
      });
    }
    if (streamedDrawn != drawn || (drawn ? streamed != svg : streamError != error)) {
      return "roll: the streamed picture differs from the whole one";
    }
  }

  std::string json = Dumped<DumpJson>(song, songSize);
  fault = Named("dump --json", StrictJson::Check(json));
  if (!fault.empty()) return fault;
  std::string listing = Dumped<DumpListing>(song, songSize);
  // The listing shows texts as this system's characters, other bytes as \xHH.
  if (!IsCleanUtf8(listing.data(), listing.size())) return "dump: listing not clean UTF-8";
  std::string csv = Dumped<DumpCsv>(song, songSize);
  if (!csv.empty() && (csv.back() != '\n' || csv.rfind("0, 0, End_of_file\n") == std::string::npos)) {
    return "dump --csv: no End_of_file record at its end";
  }
  return "";
}

}  // namespace quilmo::fuzz
