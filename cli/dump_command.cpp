// quilmo dump FILE: a readable listing of a Standard MIDI File. The header,
// then for each track one line per event: absolute tick, delta, status and
// the decoded event. Every read is checked against the end of its chunk and
// of the file; at the first damaged byte the listing says where it is and
// what is wrong, and goes on with the next chunk when the framing allows.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "platform/files.h"

namespace quilmo {
namespace {

std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

std::string Hex(const uint8_t* bytes, size_t n, size_t max = 16) {
  std::string out;
  for (size_t i = 0; i < n && i < max; ++i) out += Format(i ? " %02X" : "%02X", bytes[i]);
  if (n > max) out += " ...";
  return out;
}

// Text of a meta event: printable ASCII as it is, every other byte as \xHH
// (the texts are often code page 932, which a terminal here cannot show).
std::string Quoted(const uint8_t* bytes, size_t n) {
  std::string out = "\"";
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = bytes[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += Format("\\x%02X", c);
    }
  }
  return out + "\"";
}

uint32_t Be(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

class Listing {
 public:
  explicit Listing(const std::vector<uint8_t>& file) : data_(file.data()), size_(file.size()) {}

  // True when the file is undamaged.
  bool Run();

 private:
  void Line(const std::string& text) { std::printf("%s\n", text.c_str()); }
  void Damage(size_t offset, const std::string& what) {
    damaged_ = true;
    Line(Format("  damaged at offset %zu (0x%zX): %s", offset, offset, what.c_str()));
  }
  void Track(size_t begin, size_t end);
  // Reads a variable-length quantity at pos, never at or past end.
  bool VarLen(size_t& pos, size_t end, uint32_t& value, const char* what);
  std::string Meta(uint8_t type, const uint8_t* p, uint32_t n);
  std::string Channel(uint8_t status, const uint8_t* p);

  const uint8_t* data_;
  size_t size_;
  bool damaged_ = false;
};

bool Listing::VarLen(size_t& pos, size_t end, uint32_t& value, const char* what) {
  value = 0;
  const size_t start = pos;
  for (int n = 0; n < 4; ++n) {
    if (pos >= end) {
      Damage(start, Format("the track ends inside the %s", what));
      return false;
    }
    uint8_t b = data_[pos++];
    value = (value << 7) | (b & 0x7Fu);
    if ((b & 0x80) == 0) return true;
  }
  Damage(start, Format("the %s runs over more than four bytes", what));
  return false;
}

std::string Listing::Channel(uint8_t status, const uint8_t* p) {
  int ch = (status & 0x0F) + 1;
  switch (status & 0xF0) {
    case 0x80:
      return Format("note off         ch %2d  key %3u  velocity %3u", ch, p[0], p[1]);
    case 0x90:
      return Format("note on          ch %2d  key %3u  velocity %3u", ch, p[0], p[1]);
    case 0xA0:
      return Format("key pressure     ch %2d  key %3u  value %3u", ch, p[0], p[1]);
    case 0xB0:
      return Format("controller       ch %2d  number %3u  value %3u", ch, p[0], p[1]);
    case 0xC0:
      return Format("program change   ch %2d  program %3u", ch, p[0]);
    case 0xD0:
      return Format("channel pressure ch %2d  value %3u", ch, p[0]);
    default:
      return Format("pitch bend       ch %2d  value %d", ch, (p[0] | (p[1] << 7)) - 8192);
  }
}

std::string Listing::Meta(uint8_t type, const uint8_t* p, uint32_t n) {
  static const char* const kTexts[] = {"text", "copyright", "track name", "instrument",
                                       "lyric", "marker", "cue point"};
  if (type >= 0x01 && type <= 0x0F) {
    const char* name = type <= 0x07 ? kTexts[type - 1] : "text";
    return Format("%-16s %s", name, Quoted(p, n).c_str());
  }
  switch (type) {
    case 0x00:
      if (n == 2) return Format("sequence number  %u", Be(p, 2));
      break;
    case 0x20:
      if (n == 1) return Format("channel prefix   ch %u", p[0] + 1u);
      break;
    case 0x21:
      if (n == 1) return Format("port             %u", p[0]);
      break;
    case 0x2F:
      if (n == 0) return "end of track";
      break;
    case 0x51:
      if (n == 3) {
        uint32_t us = Be(p, 3);
        return Format("tempo            %u us per quarter note (%.2f bpm)", us,
                      us ? 60000000.0 / us : 0.0);
      }
      break;
    case 0x54:
      if (n == 5)
        return Format("smpte offset     %02u:%02u:%02u:%02u.%02u", p[0] & 0x1Fu, p[1], p[2], p[3],
                      p[4]);
      break;
    case 0x58:
      if (n == 4)
        return Format("time signature   %u/%u, %u clocks per click, %u 32nds per quarter",
                      p[0], 1u << (p[1] & 31), p[2], p[3]);
      break;
    case 0x59:
      if (n == 2)
        return Format("key signature    %d %s, %s", static_cast<int8_t>(p[0]),
                      static_cast<int8_t>(p[0]) < 0 ? "flats" : "sharps",
                      p[1] == 0 ? "major" : p[1] == 1 ? "minor" : "mode?");
      break;
    case 0x7F:
      return Format("sequencer data   %u bytes: %s", n, Hex(p, n).c_str());
    default:
      return Format("meta %02X          %u bytes: %s", type, n, Hex(p, n).c_str());
  }
  return Format("meta %02X          %u bytes (an unusual length): %s", type, n, Hex(p, n).c_str());
}

void Listing::Track(size_t begin, size_t end) {
  Line("      tick     delta  status  event");
  uint64_t tick = 0;
  uint8_t running = 0;
  size_t pos = begin;
  bool ended = false;
  while (pos < end && !ended) {
    uint32_t delta;
    if (!VarLen(pos, end, delta, "delta time")) return;
    tick += delta;
    // Damage to an event is reported where the event starts: its status
    // byte, or its first data byte under running status.
    const size_t at = pos;
    if (pos >= end) {
      Damage(at, "the track ends after a delta time, before its event");
      return;
    }
    std::string head = Format("%10" PRIu64 "%10u  ", tick, delta);
    uint8_t status = data_[pos];
    bool runningUsed = false;
    if (status < 0x80) {
      if (running == 0) {
        Damage(at, Format("data byte %02X with no status in force", status));
        return;
      }
      status = running;
      runningUsed = true;
    } else {
      ++pos;
    }
    std::string statusText = runningUsed ? Format("(%02X)    ", status) : Format("%02X      ", status);
    if (status < 0xF0) {
      size_t need = (status & 0xE0) == 0xC0 ? 1 : 2;
      if (end - pos < need) {
        Damage(at, Format("the track ends inside a %02X event", status));
        return;
      }
      for (size_t i = 0; i < need; ++i) {
        if (data_[pos + i] >= 0x80) {
          Damage(pos + i, Format("byte %02X where a data byte belongs", data_[pos + i]));
          return;
        }
      }
      running = status;
      Line(head + statusText + Channel(status, data_ + pos));
      pos += need;
    } else if (status == 0xF0 || status == 0xF7) {
      running = 0;  // system exclusive cancels running status
      uint32_t n;
      if (!VarLen(pos, end, n, "system exclusive length")) return;
      if (n > end - pos) {
        Damage(at, Format("system exclusive of %u bytes, %zu left in the track", n, end - pos));
        return;
      }
      Line(head + statusText +
           Format("%-16s %u bytes: %s", status == 0xF0 ? "sysex" : "sysex escape", n,
                  Hex(data_ + pos, n).c_str()));
      pos += n;
    } else if (status == 0xFF) {
      running = 0;  // so does a meta event
      if (pos >= end) {
        Damage(at, "the track ends inside a meta event");
        return;
      }
      uint8_t type = data_[pos++];
      uint32_t n;
      if (!VarLen(pos, end, n, "meta event length")) return;
      if (n > end - pos) {
        Damage(at, Format("meta event of %u bytes, %zu left in the track", n, end - pos));
        return;
      }
      Line(head + statusText + Meta(type, data_ + pos, n));
      pos += n;
      ended = type == 0x2F;
    } else {
      Damage(at, Format("status %02X cannot stand in a file", status));
      return;
    }
  }
  if (!ended) {
    Damage(pos, "the track has no end of track");
  } else if (pos < end) {
    Line(Format("  %zu bytes after the end of track, not listed", end - pos));
  }
}

bool Listing::Run() {
  if (size_ == 0) {
    Line("not a Standard MIDI File: the file is empty");
    return false;
  }
  if (size_ < 8 || Be(data_, 4) != 0x4D546864) {  // "MThd"
    Line(Format("not a Standard MIDI File: it begins with %s", Hex(data_, size_, 8).c_str()));
    return false;
  }
  uint32_t headerLength = Be(data_ + 4, 4);
  if (headerLength < 6 || size_ - 8 < 6) {
    Line(Format("MThd: length %u", headerLength));
    Damage(8, size_ - 8 < 6 ? "the file ends inside the header" : "the header is shorter than 6 bytes");
    return false;
  }
  uint32_t format = Be(data_ + 8, 2);
  uint32_t tracks = Be(data_ + 10, 2);
  uint32_t division = Be(data_ + 12, 2);
  std::string timing =
      division & 0x8000
          ? Format("%d frames per second, %u ticks per frame", -static_cast<int8_t>(division >> 8),
                   division & 0xFF)
          : Format("%u ticks per quarter note", division);
  Line(Format("MThd: length %u, format %u, %u track%s, division %u (%s)", headerLength, format,
              tracks, tracks == 1 ? "" : "s", division, timing.c_str()));
  size_t pos = 8;
  if (headerLength > size_ - 8) {
    Damage(pos, Format("a header of %u bytes, the file ends after %zu", headerLength, size_ - 8));
    return false;
  }
  pos += headerLength;

  uint32_t seen = 0;
  while (pos < size_) {
    if (size_ - pos < 8) {
      Line("");
      Damage(pos, Format("%zu bytes at the end of the file, too few for a chunk", size_ - pos));
      break;
    }
    uint32_t length = Be(data_ + pos + 4, 4);
    bool isTrack = Be(data_ + pos, 4) == 0x4D54726B;  // "MTrk"
    size_t body = pos + 8;
    size_t left = size_ - body;
    Line("");
    if (isTrack) {
      Line(Format("MTrk %u: %u bytes at offset %zu", seen, length, body));
    } else {
      Line(Format("chunk %s: %u bytes at offset %zu, not a track, skipped",
                  Quoted(data_ + pos, 4).c_str(), length, body));
    }
    size_t end = body + (length < left ? length : left);
    if (length > left) {
      Damage(pos, Format("the chunk claims %u bytes, the file holds %zu more", length, left));
    }
    if (isTrack) {
      Track(body, end);
      ++seen;
    }
    pos = end;
  }
  if (seen != tracks) {
    Line("");
    Line(Format("the header announces %u tracks, the file holds %u", tracks, seen));
    damaged_ = true;
  }
  return !damaged_;
}

}  // namespace

int RunDumpCommand(const CliOptions& options) {
  if (options.operands.size() != 1) return UsageError("dump needs one FILE");
  const std::string& path = options.operands[0];
  std::vector<uint8_t> file;
  InputFile input;
  uint64_t size = 0;
  if (input.Open(path.c_str()) && input.Size(size) && size > (uint64_t{1} << 30)) {
    // As the converter: a file this large is not held in memory.
    std::fprintf(stderr, "quilmo: %s is larger than 1 GiB, which is not listed\n", path.c_str());
    return kExitFailed;
  }
  if (!input.Open(path.c_str()) || !input.ReadAll(file)) {
    std::fprintf(stderr, "quilmo: cannot read %s\n", path.c_str());
    return kExitFailed;
  }
  input.Close();
  Listing listing(file);
  bool whole = listing.Run();
  std::fflush(stdout);
  return whole ? kExitOk : kExitFailed;
}

}  // namespace quilmo
