// quilmo dump FILE: a readable listing of a Standard MIDI File. The header,
// then for each track one line per event: absolute tick, delta, status and
// the decoded event. Every read is checked against the end of its chunk and
// of the file; at the first damaged byte the listing says where it is and
// what is wrong, and goes on with the next chunk when the framing allows.
//
// --csv writes the same events in the records of midicsv, so that csvmidi
// rebuilds the file from them; --json writes one JSON document.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/dump_event.h"
#include "cli/say.h"
#include "cli/output.h"
#include "messages/messages.h"
#include "cli/valid_text.h"

namespace quilmo {
namespace {

enum class Style { Listing, Csv, Json };

class Dump {
 public:
  // shown: the file as a message line names it.
  Dump(const std::vector<uint8_t>& file, Style style, std::string shown)
      : data_(file.data()), size_(file.size()), style_(style), shown_(std::move(shown)) {}

  // True when the file is undamaged.
  bool Run();

 private:
  void Line(const std::string& text) { PrintOut(text + "\n"); }
  void Damage(size_t offset, const std::string& what);
  void Note(const std::string& text);
  void Track(size_t begin, size_t end);
  // Reads a variable-length quantity at pos, never at or past end.
  bool VarLen(size_t& pos, size_t end, uint32_t& value, const std::string& what);
  void Emit(const DumpEvent& e);
  // JSON: the document's head (the header's numbers, null where the file
  // holds none) and its end, the same members whatever the file is.
  void JsonHead(const std::string& format, const std::string& tracks,
                const std::string& division);
  void JsonEnd();
  // CSV: the first thing of the file that no midicsv record holds, so that
  // csvmidi would rebuild another file; said once at the end.
  void Unlisted(size_t offset, const std::string& what);

  const uint8_t* data_;
  size_t size_;
  Style style_;
  std::string shown_;
  bool damaged_ = false;
  uint32_t track_ = 0;  // the number of the track being read, from 0
  bool firstEvent_ = true;
  bool firstChunk_ = true;
  std::vector<std::string> damage_;  // JSON: collected for the end
  std::string unlisted_;             // CSV: what csvmidi would not rebuild
  bool statusWritten_ = false;       // CSV: a status byte that could have run on was written
  bool statusLeftOut_ = false;       // and one was left out
};

void Dump::Damage(size_t offset, const std::string& what) {
  damaged_ = true;
  std::string text =
      Format(Text(MsgId::DumpDamagedAt), offset,
             offset, what.c_str());
  if (style_ == Style::Listing) {
    Line("  " + text);
  } else if (style_ == Style::Csv) {
    PrintErr("quilmo: " + text + "\n");
  } else {
    damage_.push_back(Format("{\"offset\": %zu, \"what\": %s}", offset, JsonQuote(what).c_str()));
  }
}

void Dump::JsonHead(const std::string& format, const std::string& tracks,
                    const std::string& division) {
  PrintOut("{\"format\": " + format + ", \"tracks\": " + tracks + ", \"division\": " + division +
           ", \"chunks\": [");
}

void Dump::JsonEnd() {
  std::string list;
  for (const std::string& d : damage_) list += (list.empty() ? "" : ", ") + d;
  PrintOut(Format("%s],\n  \"damage\": [%s],\n  \"whole\": %s\n}\n", firstChunk_ ? "" : "\n  ",
                  list.c_str(), damaged_ ? "false" : "true"));
}

void Dump::Unlisted(size_t offset, const std::string& what) {
  if (style_ != Style::Csv || !unlisted_.empty()) return;
  unlisted_ = Format(Text(MsgId::DumpUnlistedAt), offset, offset,
                     what.c_str());
}

void Dump::Note(const std::string& text) {
  if (style_ == Style::Listing) Line(text);
}

bool Dump::VarLen(size_t& pos, size_t end, uint32_t& value, const std::string& what) {
  value = 0;
  const size_t start = pos;
  for (int n = 0; n < 4; ++n) {
    if (pos >= end) {
      Damage(start, Format(Text(MsgId::DumpEndsInside),
                           what.c_str()));
      return false;
    }
    uint8_t b = data_[pos++];
    if (n == 0 && b == 0x80) {
      Unlisted(start, Format(Text(MsgId::DumpLongerThanNeeded),
                             what.c_str()));
    }
    value = (value << 7) | (b & 0x7Fu);
    if ((b & 0x80) == 0) return true;
  }
  Damage(start, Format(Text(MsgId::DumpRunsOver),
                       what.c_str()));
  return false;
}

void Dump::Emit(const DumpEvent& e) {
  switch (style_) {
    case Style::Listing:
      Line(ListingText(e));
      break;
    case Style::Csv:
      Line(CsvRecord(e, track_));
      break;
    case Style::Json:
      PrintOut(firstEvent_ ? "\n      " : ",\n      ");
      PutJsonEvent(e, PrintOut);
      firstEvent_ = false;
      break;
  }
}

void Dump::Track(size_t begin, size_t end) {
  Note(Text(MsgId::DumpTickDeltaStatusEvent));
  uint64_t tick = 0;
  uint8_t running = 0;
  size_t pos = begin;
  bool ended = false;
  while (pos < end && !ended) {
    uint32_t delta;
    if (!VarLen(pos, end, delta, Text(MsgId::DumpDeltaTime))) return;
    tick += delta;
    // Damage to an event is reported where the event starts: its status
    // byte, or its first data byte under running status.
    const size_t at = pos;
    if (pos >= end) {
      Damage(at, Text(MsgId::DumpEndsAfterDelta));
      return;
    }
    DumpEvent e{tick, delta, data_[pos], false, 0, nullptr, 0};
    if (e.status < 0x80) {
      if (running == 0) {
        Damage(at, Format(Text(MsgId::DumpDataByteWithNoStatus),
                          e.status));
        return;
      }
      e.status = running;
      e.running = true;
      statusLeftOut_ = true;
    } else {
      if (e.status == running) statusWritten_ = true;
      ++pos;
    }
    if (e.status < 0xF0) {
      size_t need = (e.status & 0xE0) == 0xC0 ? 1 : 2;
      if (end - pos < need) {
        Damage(at, Format(Text(MsgId::DumpEndsInsideEvent),
                          e.status));
        return;
      }
      for (size_t i = 0; i < need; ++i) {
        if (data_[pos + i] >= 0x80) {
          Damage(pos + i, Format(Text(MsgId::DumpByteWhereADataByte),
                                 data_[pos + i]));
          return;
        }
      }
      running = e.status;
      e.data = data_ + pos;
      e.size = static_cast<uint32_t>(need);
      pos += need;
    } else if (e.status == 0xF0 || e.status == 0xF7) {
      running = 0;  // system exclusive cancels running status
      uint32_t n;
      if (!VarLen(pos, end, n, Text(MsgId::DumpSystemExclusiveLength))) return;
      if (n > end - pos) {
        Damage(at, Format(Text(MsgId::DumpSystemExclusiveOfBytesLeft),
                          n, end - pos));
        return;
      }
      e.data = data_ + pos;
      e.size = n;
      pos += n;
    } else if (e.status == 0xFF) {
      running = 0;  // so does a meta event
      if (pos >= end) {
        Damage(at,
               Text(MsgId::DumpEndsInsideMeta));
        return;
      }
      e.metaType = data_[pos++];
      uint32_t n;
      if (!VarLen(pos, end, n, Text(MsgId::DumpMetaEventLength))) return;
      if (n > end - pos) {
        Damage(at, Format(Text(MsgId::DumpMetaEventOfBytesLeft),
                          n, end - pos));
        return;
      }
      e.data = data_ + pos;
      e.size = n;
      pos += n;
      ended = e.metaType == 0x2F;
      if (ended && n > 0) {
        Unlisted(at, Format(Text(MsgId::DumpEndOfTrackData),
                            n));
      }
    } else {
      Damage(at, Format(Text(MsgId::DumpStatusCannotStandInA),
                        e.status));
      return;
    }
    Emit(e);
  }
  if (!ended) {
    Damage(pos, Text(MsgId::DumpNoEndOfTrack));
  } else if (pos < end) {
    Unlisted(pos, Format(Text(MsgId::DumpBytesAfterEnd),
                         end - pos));
    Note(Format(Text(MsgId::DumpAfterEndOfTrack),
                end - pos));
  }
}

bool Dump::Run() {
  if (size_ == 0 || size_ < 8 || Be(data_, 4) != 0x4D546864) {  // "MThd"
    std::string what = size_ == 0 ? Text(MsgId::DumpEmptyFile)
                                  : Format(Text(MsgId::DumpBeginsWith),
                                           Hex(data_, size_, 8).c_str());
    // No song, no listing: a message line.
    PrintErr("quilmo: " + shown_ + ": " + what + "\n");
    if (style_ == Style::Json) {
      Damage(0, what);
      JsonHead("null", "null", "null");
      JsonEnd();
    }
    return false;
  }
  uint32_t headerLength = Be(data_ + 4, 4);
  if (headerLength < 6 || size_ - 8 < 6) {
    Note(Format(Text(MsgId::DumpMThdLength), headerLength));
    Damage(8, size_ - 8 < 6
                  ? Text(MsgId::DumpEndsInsideHeader)
                  : Text(MsgId::DumpHeaderShort));
    if (style_ == Style::Json) {
      JsonHead("null", "null", "null");
      JsonEnd();
    }
    return false;
  }
  if (headerLength != 6) {
    Unlisted(4, Format(Text(MsgId::DumpHeaderLength), headerLength));
  }
  uint32_t format = Be(data_ + 8, 2);
  if (format > 2) Unlisted(8, Format(Text(MsgId::DumpFormatNumber), format));
  uint32_t tracks = Be(data_ + 10, 2);
  uint32_t division = Be(data_ + 12, 2);
  std::string timing =
      division & 0x8000 ? Format(Text(MsgId::DumpFramesPerSecondTicksPer),
                                 -static_cast<int8_t>(division >> 8), division & 0xFF)
                        : Format(Text(MsgId::DumpTicksPerQuarterNote), division);
  Note(Say(MsgId::DumpHeader, headerLength, format, tracks, tracks == 1 ? "" : "s", division,
           timing.c_str()));
  if (style_ == Style::Csv) Line(Format("0, 0, Header, %u, %u, %u", format, tracks, division));
  if (style_ == Style::Json) {
    JsonHead(Format("%u", format), Format("%u", tracks), Format("%u", division));
  }
  size_t pos = 8;
  uint32_t seen = 0;
  if (headerLength > size_ - 8) {
    Damage(pos, Format(Text(MsgId::DumpHeaderPastEnd),
                       headerLength, size_ - 8));
    pos = size_;
  } else {
    pos += headerLength;
  }
  while (pos < size_) {
    if (size_ - pos < 8) {
      Note("");
      Damage(pos, Format(Text(MsgId::DumpTooFewForChunk),
                         size_ - pos));
      break;
    }
    uint32_t length = Be(data_ + pos + 4, 4);
    bool isTrack = Be(data_ + pos, 4) == 0x4D54726B;  // "MTrk"
    size_t body = pos + 8;
    size_t left = size_ - body;
    Note("");
    if (isTrack) {
      Note(Format(Text(MsgId::DumpMTrkBytesAtOffset), seen,
                  length, body));
    } else {
      Unlisted(pos, Format(Text(MsgId::DumpChunkNoTrack),
                           Quoted(data_ + pos, 4).c_str()));
      Note(Format(Text(MsgId::DumpChunkBytesAtOffsetNot),
                  Quoted(data_ + pos, 4).c_str(), length, body));
    }
    size_t end = body + (length < left ? length : left);
    if (length > left) {
      Damage(pos, Format(Text(MsgId::DumpChunkPastEnd),
                         length, left));
    }
    if (isTrack) {
      track_ = seen;
      if (style_ == Style::Csv) Line(Format("%u, 0, Start_track", seen + 1));
      if (style_ == Style::Json) {
        PrintOut(Format("%s\n    {\"track\": %u, \"offset\": %zu, \"length\": %u, \"events\": [",
                        firstChunk_ ? "" : ",", seen, body, length));
        firstEvent_ = true;
        firstChunk_ = false;
      }
      Track(body, end);
      if (style_ == Style::Json) PrintOut("]}");
      ++seen;
    }
    pos = end;
  }
  if (seen != tracks) {
    Note("");
    Note(Format(Text(MsgId::DumpTrackCount),
                tracks, seen));
    if (style_ == Style::Csv) {
      PrintErr("quilmo: " + Format(Text(MsgId::DumpTrackCount), tracks, seen) + "\n");
    }
    damaged_ = true;
  }
  if (style_ == Style::Csv) {
    Line("0, 0, End_of_file");
    // csvmidi writes a status byte either wherever one can run on or, with
    // -x, never; a file that does both comes back otherwise.
    if (statusWritten_ && statusLeftOut_) {
      Unlisted(0, Text(MsgId::DumpMixedRunningStatus));
    } else if (statusWritten_ && unlisted_.empty()) {
      SayWarning(shown_ + ": " + Text(MsgId::DumpNeedsX));
    }
    if (!unlisted_.empty()) {
      PrintErr("quilmo: " + Format(Text(MsgId::DumpNoRoundTrip), unlisted_.c_str()) + "\n");
      damaged_ = true;
    }
  }
  if (style_ == Style::Json) JsonEnd();
  return !damaged_;
}


void Declare(CLI::App& app, CliOptions& options) {
  app.add_flag("--csv", options.csv, Text(MsgId::HelpOptCsv));
  app.add_flag("--json", options.json, Text(MsgId::HelpOptJson));
}

int Run(const CliOptions& options) {
  if (options.csv && options.json) return UsageError(Say(MsgId::CsvJsonExclusive));
  const std::string& path = options.operands[0];
  std::vector<uint8_t> file;
  std::string error;
  if (!ReadInput(path, file, error)) {
    PrintErr(error + "\n");
    return kExitFailed;
  }
  Dump dump(file, options.csv ? Style::Csv : options.json ? Style::Json : Style::Listing,
            Shown(path));
  bool whole = dump.Run();
  FlushOut();
  return whole ? kExitOk : kExitFailed;
}

}  // namespace

const CommandSpec kDumpCommand = {
    "dump",
    MsgId::HelpValueFile,
    MsgId::HelpDumpSummary,
    MsgId::HelpDumpAbout,
    Declare,
    Run,
    // Its operands: one FILE.
    1,
    1,
    MsgId::DumpNeeds,
};

}  // namespace quilmo
