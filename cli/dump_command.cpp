// quilmo dump FILE: a readable listing of a Standard MIDI File. The header,
// then for each track one line per event: absolute tick, delta, status and
// the decoded event. Every read is checked against the end of its chunk and
// of the file; at the first damaged byte the listing says where it is and
// what is wrong, and goes on with the next chunk when the framing allows.
//
// --csv writes the same events in the records of midicsv, so that csvmidi
// rebuilds the file from them; --json writes one JSON document.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/language.h"
#include "cli/output.h"

namespace quilmo {
namespace {

enum class Style { Listing, Csv, Json };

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

// One character of code page 932 at p (n bytes left): its length, 0 when
// the byte starts none (a lone trail byte, a lead byte at the end, a
// control byte).
size_t Cp932Length(const uint8_t* p, size_t n) {
  uint8_t c = p[0];
  if ((c >= 0x20 && c < 0x7F) || (c >= 0xA1 && c <= 0xDF)) return 1;
  if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
    if (n >= 2 && p[1] >= 0x40 && p[1] <= 0xFC && p[1] != 0x7F) return 2;
  }
  return 0;
}

// Text of a meta event, quoted: the code page 932 characters the texts
// are written in, shown as text (as UTF-8 here, as themselves on Windows),
// and every byte that is no such character as \xHH.
std::string Quoted(const uint8_t* bytes, size_t n) {
  std::string out = "\"";
  for (size_t i = 0; i < n;) {
    uint8_t c = bytes[i];
    size_t length = Cp932Length(bytes + i, n - i);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (length == 1 && c < 0x80) {
      out += static_cast<char>(c);
    } else if (length == 0 || !AppendCp932Character(out, bytes + i, length)) {
      out += Format("\\x%02X", c);
      length = 1;
    }
    i += length == 0 ? 1 : length;
  }
  return out + "\"";
}

// A text as midicsv writes it: quotes doubled, a backslash doubled, the
// bytes that are no graphic character of Latin-1 in octal; all others as
// they are, so that csvmidi gets the very bytes back.
std::string CsvText(const uint8_t* bytes, size_t n) {
  std::string out = "\"";
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = bytes[i];
    if (c == '"') {
      out += "\"\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      out += Format("\\%03o", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A text as a JSON string: the characters as Quoted finds them, every
// other byte as "\xHH" spelled out with its backslash escaped.
std::string JsonText(const uint8_t* bytes, size_t n) {
  std::string quoted = Quoted(bytes, n);
  std::string out = "\"";
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    char c = quoted[i];
    if (c == '\\') {
      char next = quoted[++i];
      out += next == 'x' ? "\\\\x" : next == '"' ? "\\\"" : "\\\\";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

uint32_t Be(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

std::string Numbers(const uint8_t* p, uint32_t n) {
  std::string out;
  for (uint32_t i = 0; i < n; ++i) out += Format(", %u", p[i]);
  return out;
}

std::string JsonBytes(const uint8_t* p, uint32_t n) {
  std::string out = "[";
  for (uint32_t i = 0; i < n; ++i) out += Format(i ? ",%u" : "%u", p[i]);
  return out + "]";
}

// An event as the track holds it: its data bytes (a channel event's one or
// two, a sysex's or a meta event's body).
struct Event {
  uint64_t tick;
  uint32_t delta;
  uint8_t status;
  bool running;      // the status byte was not written
  uint8_t metaType;  // meta events only
  const uint8_t* data;
  uint32_t size;
};

class Dump {
 public:
  Dump(const std::vector<uint8_t>& file, Style style)
      : data_(file.data()), size_(file.size()), style_(style) {}

  // True when the file is undamaged.
  bool Run();

 private:
  void Line(const std::string& text) { PrintOut(text + "\n"); }
  void Damage(size_t offset, const std::string& what);
  void Note(const std::string& text);
  void Track(size_t begin, size_t end);
  // Reads a variable-length quantity at pos, never at or past end.
  bool VarLen(size_t& pos, size_t end, uint32_t& value, const std::string& what);
  void Emit(const Event& e);
  std::string ListingText(const Event& e);
  std::string CsvRecord(const Event& e);
  std::string JsonEvent(const Event& e);
  std::string Meta(uint8_t type, const uint8_t* p, uint32_t n);
  std::string Channel(uint8_t status, const uint8_t* p);

  const uint8_t* data_;
  size_t size_;
  Style style_;
  bool damaged_ = false;
  uint32_t track_ = 0;  // the number of the track being read, from 0
  bool firstEvent_ = true;
  std::vector<std::string> damage_;  // JSON: collected for the end
};

void Dump::Damage(size_t offset, const std::string& what) {
  damaged_ = true;
  std::string text =
      Format(Tr("damaged at offset %zu (0x%zX): %s", "オフセット %zu (0x%zX) で破損: %s"), offset,
             offset, what.c_str());
  if (style_ == Style::Listing) {
    Line("  " + text);
  } else if (style_ == Style::Csv) {
    PrintErr("quilmo: " + text + "\n");
  } else {
    damage_.push_back(Format("{\"offset\": %zu, \"what\": %s}", offset, JsonString(what).c_str()));
  }
}

void Dump::Note(const std::string& text) {
  if (style_ == Style::Listing) Line(text);
}

bool Dump::VarLen(size_t& pos, size_t end, uint32_t& value, const std::string& what) {
  value = 0;
  const size_t start = pos;
  for (int n = 0; n < 4; ++n) {
    if (pos >= end) {
      Damage(start, Format(Tr("the track ends inside the %s", "%s の途中でトラックが終わる"),
                           what.c_str()));
      return false;
    }
    uint8_t b = data_[pos++];
    value = (value << 7) | (b & 0x7Fu);
    if ((b & 0x80) == 0) return true;
  }
  Damage(start, Format(Tr("the %s runs over more than four bytes", "%s が 4 バイトを超える"),
                       what.c_str()));
  return false;
}

std::string Dump::Channel(uint8_t status, const uint8_t* p) {
  int ch = (status & 0x0F) + 1;
  switch (status & 0xF0) {
    case 0x80:
      return Format(Tr("note off         ch %2d  key %3u  velocity %3u",
                       "ノートオフ       ch %2d  キー %3u  ベロシティ %3u"),
                    ch, p[0], p[1]);
    case 0x90:
      return Format(Tr("note on          ch %2d  key %3u  velocity %3u",
                       "ノートオン       ch %2d  キー %3u  ベロシティ %3u"),
                    ch, p[0], p[1]);
    case 0xA0:
      return Format(Tr("key pressure     ch %2d  key %3u  value %3u",
                       "キープレッシャー ch %2d  キー %3u  値 %3u"),
                    ch, p[0], p[1]);
    case 0xB0:
      return Format(Tr("controller       ch %2d  number %3u  value %3u",
                       "コントローラ     ch %2d  番号 %3u  値 %3u"),
                    ch, p[0], p[1]);
    case 0xC0:
      return Format(Tr("program change   ch %2d  program %3u", "プログラム       ch %2d  番号 %3u"),
                    ch, p[0]);
    case 0xD0:
      return Format(
          Tr("channel pressure ch %2d  value %3u", "チャンネルプレッシャー ch %2d  値 %3u"), ch,
          p[0]);
    default:
      return Format(Tr("pitch bend       ch %2d  value %d", "ピッチベンド     ch %2d  値 %d"), ch,
                    (p[0] | (p[1] << 7)) - 8192);
  }
}

std::string Dump::Meta(uint8_t type, const uint8_t* p, uint32_t n) {
  static const char* const kTexts[][2] = {
      {"text", "テキスト"},           {"copyright", "著作権"}, {"track name", "トラック名"},
      {"instrument", "楽器名"},       {"lyric", "歌詞"},       {"marker", "マーカー"},
      {"cue point", "キューポイント"}};
  if (type >= 0x01 && type <= 0x0F) {
    const char* name =
        type <= 0x07 ? Tr(kTexts[type - 1][0], kTexts[type - 1][1]) : Tr("text", "テキスト");
    return Format("%-16s %s", name, Quoted(p, n).c_str());
  }
  switch (type) {
    case 0x00:
      if (n == 2) return Format(Tr("sequence number  %u", "シーケンス番号   %u"), Be(p, 2));
      break;
    case 0x20:
      if (n == 1) return Format(Tr("channel prefix   ch %u", "チャンネル指定   ch %u"), p[0] + 1u);
      break;
    case 0x21:
      if (n == 1) return Format(Tr("port             %u", "ポート           %u"), p[0]);
      break;
    case 0x2F:
      if (n == 0) return Tr("end of track", "エンドオブトラック");
      break;
    case 0x51:
      if (n == 3) {
        uint32_t us = Be(p, 3);
        return Format(Tr("tempo            %u us per quarter note (%.2f bpm)",
                         "テンポ           四分音符 %u us (%.2f bpm)"),
                      us, us ? 60000000.0 / us : 0.0);
      }
      break;
    case 0x54:
      if (n == 5)
        return Format(Tr("smpte offset     %02u:%02u:%02u:%02u.%02u",
                         "SMPTE オフセット %02u:%02u:%02u:%02u.%02u"),
                      p[0] & 0x1Fu, p[1], p[2], p[3], p[4]);
      break;
    case 0x58:
      if (n == 4)
        return Format(Tr("time signature   %u/%u, %u clocks per click, %u 32nds per quarter",
                         "拍子             %u/%u, クリック %u クロック, 四分音符 = 32分音符 %u"),
                      p[0], 1u << (p[1] & 31), p[2], p[3]);
      break;
    case 0x59:
      if (n == 2) {
        const bool flats = static_cast<int8_t>(p[0]) < 0;
        return Format(Tr("key signature    %d %s, %s", "調号             %d %s, %s"),
                      static_cast<int8_t>(p[0]),
                      flats ? Tr("flats", "フラット") : Tr("sharps", "シャープ"),
                      p[1] == 0   ? Tr("major", "長調")
                      : p[1] == 1 ? Tr("minor", "短調")
                                  : Tr("mode?", "調?"));
      }
      break;
    case 0x7F:
      return Format(Tr("sequencer data   %u bytes: %s", "シーケンサ固有   %u バイト: %s"), n,
                    Hex(p, n).c_str());
    default:
      return Format(Tr("meta %02X          %u bytes: %s", "メタ %02X          %u バイト: %s"), type,
                    n, Hex(p, n).c_str());
  }
  return Format(Tr("meta %02X          %u bytes (an unusual length): %s",
                   "メタ %02X          %u バイト (通常と違う長さ): %s"),
                type, n, Hex(p, n).c_str());
}

std::string Dump::ListingText(const Event& e) {
  std::string head = Format("%10" PRIu64 "%10u  ", e.tick, e.delta);
  head += e.running ? Format("(%02X)    ", e.status) : Format("%02X      ", e.status);
  if (e.status < 0xF0) return head + Channel(e.status, e.data);
  if (e.status == 0xFF) return head + Meta(e.metaType, e.data, e.size);
  return head + Format(Tr("%-16s %u bytes: %s", "%-16s %u バイト: %s"),
                       e.status == 0xF0 ? Tr("sysex", "エクスクルーシブ")
                                        : Tr("sysex escape", "エスケープ"),
                       e.size, Hex(e.data, e.size).c_str());
}

std::string Dump::CsvRecord(const Event& e) {
  std::string at = Format("%u, %" PRIu64 ", ", track_ + 1, e.tick);
  const uint8_t* p = e.data;
  const unsigned ch = e.status & 0x0Fu;
  switch (e.status & 0xF0) {
    case 0x80:
      return at + Format("Note_off_c, %u, %u, %u", ch, p[0], p[1]);
    case 0x90:
      return at + Format("Note_on_c, %u, %u, %u", ch, p[0], p[1]);
    case 0xA0:
      return at + Format("Poly_aftertouch_c, %u, %u, %u", ch, p[0], p[1]);
    case 0xB0:
      return at + Format("Control_c, %u, %u, %u", ch, p[0], p[1]);
    case 0xC0:
      return at + Format("Program_c, %u, %u", ch, p[0]);
    case 0xD0:
      return at + Format("Channel_aftertouch_c, %u, %u", ch, p[0]);
    case 0xE0:
      return at + Format("Pitch_bend_c, %u, %u", ch, p[0] | (p[1] << 7));
    default:
      break;
  }
  const uint32_t n = e.size;
  if (e.status == 0xF0) return at + Format("System_exclusive, %u", n) + Numbers(p, n);
  if (e.status == 0xF7) return at + Format("System_exclusive_packet, %u", n) + Numbers(p, n);
  static const char* const kTexts[] = {"Text_t",  "Copyright_t", "Title_t",    "Instrument_name_t",
                                       "Lyric_t", "Marker_t",    "Cue_point_t"};
  const uint8_t type = e.metaType;
  if (type >= 0x01 && type <= 0x07) return at + kTexts[type - 1] + (", " + CsvText(p, n));
  if (type == 0x00 && n == 2) return at + Format("Sequence_number, %u", Be(p, 2));
  if (type == 0x20 && n == 1) return at + Format("Channel_prefix, %u", p[0]);
  if (type == 0x21 && n == 1) return at + Format("MIDI_port, %u", p[0]);
  if (type == 0x2F) return at + "End_track";
  if (type == 0x51 && n == 3) return at + Format("Tempo, %u", Be(p, 3));
  if (type == 0x54 && n == 5) {
    return at + Format("SMPTE_offset, %u, %u, %u, %u, %u", p[0], p[1], p[2], p[3], p[4]);
  }
  if (type == 0x58 && n == 4) {
    return at + Format("Time_signature, %u, %u, %u, %u", p[0], p[1], p[2], p[3]);
  }
  if (type == 0x59 && n == 2) {
    return at +
           Format("Key_signature, %d, \"%s\"", static_cast<int8_t>(p[0]), p[1] ? "minor" : "major");
  }
  if (type == 0x7F) return at + Format("Sequencer_specific, %u", n) + Numbers(p, n);
  return at + Format("Unknown_meta_event, %u, %u", type, n) + Numbers(p, n);
}

std::string Dump::JsonEvent(const Event& e) {
  std::string out = Format("{\"tick\": %" PRIu64 ", \"delta\": %u, \"status\": %u, \"running\": %s",
                           e.tick, e.delta, e.status, e.running ? "true" : "false");
  if (e.status < 0xF0) {
    static const char* const kKinds[] = {"note_off",   "note_on",        "key_pressure",
                                         "controller", "program_change", "channel_pressure",
                                         "pitch_bend"};
    out += Format(", \"kind\": \"%s\", \"channel\": %u", kKinds[(e.status >> 4) - 8],
                  (e.status & 0x0Fu) + 1);
  } else if (e.status == 0xFF) {
    out += Format(", \"kind\": \"meta\", \"type\": %u", e.metaType);
    if (e.metaType >= 0x01 && e.metaType <= 0x0F) out += ", \"text\": " + JsonText(e.data, e.size);
  } else {
    out += e.status == 0xF0 ? ", \"kind\": \"sysex\"" : ", \"kind\": \"sysex_escape\"";
  }
  return out + ", \"data\": " + JsonBytes(e.data, e.size) + "}";
}

void Dump::Emit(const Event& e) {
  switch (style_) {
    case Style::Listing:
      Line(ListingText(e));
      break;
    case Style::Csv:
      Line(CsvRecord(e));
      break;
    case Style::Json:
      PrintOut((firstEvent_ ? "\n      " : ",\n      ") + JsonEvent(e));
      firstEvent_ = false;
      break;
  }
}

void Dump::Track(size_t begin, size_t end) {
  Note(Tr("      tick     delta  status  event", "    ティック    デルタ  状態    イベント"));
  uint64_t tick = 0;
  uint8_t running = 0;
  size_t pos = begin;
  bool ended = false;
  while (pos < end && !ended) {
    uint32_t delta;
    if (!VarLen(pos, end, delta, Tr("delta time", "デルタタイム"))) return;
    tick += delta;
    // Damage to an event is reported where the event starts: its status
    // byte, or its first data byte under running status.
    const size_t at = pos;
    if (pos >= end) {
      Damage(at, Tr("the track ends after a delta time, before its event",
                    "デルタタイムの後、イベントの前でトラックが終わる"));
      return;
    }
    Event e{tick, delta, data_[pos], false, 0, nullptr, 0};
    if (e.status < 0x80) {
      if (running == 0) {
        Damage(at, Format(Tr("data byte %02X with no status in force",
                             "ステータスのないデータバイト %02X"),
                          e.status));
        return;
      }
      e.status = running;
      e.running = true;
    } else {
      ++pos;
    }
    if (e.status < 0xF0) {
      size_t need = (e.status & 0xE0) == 0xC0 ? 1 : 2;
      if (end - pos < need) {
        Damage(at, Format(Tr("the track ends inside a %02X event",
                             "%02X イベントの途中でトラックが終わる"),
                          e.status));
        return;
      }
      for (size_t i = 0; i < need; ++i) {
        if (data_[pos + i] >= 0x80) {
          Damage(pos + i, Format(Tr("byte %02X where a data byte belongs",
                                    "データバイトの位置にバイト %02X"),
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
      if (!VarLen(pos, end, n, Tr("system exclusive length", "エクスクルーシブの長さ"))) return;
      if (n > end - pos) {
        Damage(at, Format(Tr("system exclusive of %u bytes, %zu left in the track",
                             "%u バイトのエクスクルーシブ, トラックの残り %zu バイト"),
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
               Tr("the track ends inside a meta event", "メタイベントの途中でトラックが終わる"));
        return;
      }
      e.metaType = data_[pos++];
      uint32_t n;
      if (!VarLen(pos, end, n, Tr("meta event length", "メタイベントの長さ"))) return;
      if (n > end - pos) {
        Damage(at, Format(Tr("meta event of %u bytes, %zu left in the track",
                             "%u バイトのメタイベント, トラックの残り %zu バイト"),
                          n, end - pos));
        return;
      }
      e.data = data_ + pos;
      e.size = n;
      pos += n;
      ended = e.metaType == 0x2F;
    } else {
      Damage(at, Format(Tr("status %02X cannot stand in a file",
                           "ステータス %02X はファイルに書けない"),
                        e.status));
      return;
    }
    Emit(e);
  }
  if (!ended) {
    Damage(pos, Tr("the track has no end of track", "トラックにエンドオブトラックがない"));
  } else if (pos < end) {
    Note(Format(Tr("  %zu bytes after the end of track, not listed",
                   "  エンドオブトラックの後の %zu バイトは表示しない"),
                end - pos));
  }
}

bool Dump::Run() {
  if (size_ == 0 || size_ < 8 || Be(data_, 4) != 0x4D546864) {  // "MThd"
    std::string what = size_ == 0 ? Tr("not a Standard MIDI File: the file is empty",
                                       "MIDI ファイルではありません: 空のファイル")
                                  : Format(Tr("not a Standard MIDI File: it begins with %s",
                                              "MIDI ファイルではありません: 先頭が %s"),
                                           Hex(data_, size_, 8).c_str());
    if (style_ == Style::Listing) {
      Line(what);
    } else {
      PrintErr("quilmo: " + what + "\n");
    }
    return false;
  }
  uint32_t headerLength = Be(data_ + 4, 4);
  if (headerLength < 6 || size_ - 8 < 6) {
    Note(Format(Tr("MThd: length %u", "MThd: 長さ %u"), headerLength));
    Damage(8, size_ - 8 < 6
                  ? Tr("the file ends inside the header", "ヘッダの途中でファイルが終わる")
                  : Tr("the header is shorter than 6 bytes", "ヘッダが 6 バイトより短い"));
    if (style_ == Style::Json) PrintOut("{\"damage\": [" + damage_[0] + "], \"whole\": false}\n");
    return false;
  }
  uint32_t format = Be(data_ + 8, 2);
  uint32_t tracks = Be(data_ + 10, 2);
  uint32_t division = Be(data_ + 12, 2);
  std::string timing =
      division & 0x8000 ? Format(Tr("%d frames per second, %u ticks per frame",
                                    "毎秒 %d フレーム, 1 フレーム %u ティック"),
                                 -static_cast<int8_t>(division >> 8), division & 0xFF)
                        : Format(Tr("%u ticks per quarter note", "四分音符 %u ティック"), division);
  if (RunInJapanese()) {
    Note(Format("MThd: 長さ %u, フォーマット %u, トラック数 %u, 分解能 %u (%s)", headerLength,
                format, tracks, division, timing.c_str()));
  } else {
    Note(Format("MThd: length %u, format %u, %u track%s, division %u (%s)", headerLength, format,
                tracks, tracks == 1 ? "" : "s", division, timing.c_str()));
  }
  if (style_ == Style::Csv) Line(Format("0, 0, Header, %u, %u, %u", format, tracks, division));
  if (style_ == Style::Json) {
    PrintOut(Format("{\"format\": %u, \"tracks\": %u, \"division\": %u, \"chunks\": [", format,
                    tracks, division));
  }
  size_t pos = 8;
  uint32_t seen = 0;
  bool firstChunk = true;
  if (headerLength > size_ - 8) {
    Damage(pos, Format(Tr("a header of %u bytes, the file ends after %zu",
                          "%u バイトのヘッダ, ファイルは %zu バイトで終わる"),
                       headerLength, size_ - 8));
    pos = size_;
  } else {
    pos += headerLength;
  }
  while (pos < size_) {
    if (size_ - pos < 8) {
      Note("");
      Damage(pos, Format(Tr("%zu bytes at the end of the file, too few for a chunk",
                            "ファイル末尾の %zu バイトはチャンクには足りない"),
                         size_ - pos));
      break;
    }
    uint32_t length = Be(data_ + pos + 4, 4);
    bool isTrack = Be(data_ + pos, 4) == 0x4D54726B;  // "MTrk"
    size_t body = pos + 8;
    size_t left = size_ - body;
    Note("");
    if (isTrack) {
      Note(Format(Tr("MTrk %u: %u bytes at offset %zu", "MTrk %u: %u バイト, オフセット %zu"), seen,
                  length, body));
    } else {
      Note(Format(Tr("chunk %s: %u bytes at offset %zu, not a track, skipped",
                     "チャンク %s: %u バイト, オフセット %zu, トラックではないので飛ばす"),
                  Quoted(data_ + pos, 4).c_str(), length, body));
    }
    size_t end = body + (length < left ? length : left);
    if (length > left) {
      Damage(pos, Format(Tr("the chunk claims %u bytes, the file holds %zu more",
                            "チャンクの長さは %u バイト, ファイルの残りは %zu バイト"),
                         length, left));
    }
    if (isTrack) {
      track_ = seen;
      if (style_ == Style::Csv) Line(Format("%u, 0, Start_track", seen + 1));
      if (style_ == Style::Json) {
        PrintOut(Format("%s\n    {\"track\": %u, \"offset\": %zu, \"length\": %u, \"events\": [",
                        firstChunk ? "" : ",", seen, body, length));
        firstEvent_ = true;
        firstChunk = false;
      }
      Track(body, end);
      if (style_ == Style::Json) PrintOut("]}");
      ++seen;
    }
    pos = end;
  }
  if (seen != tracks) {
    Note("");
    Note(Format(Tr("the header announces %u tracks, the file holds %u",
                   "ヘッダのトラック数は %u, ファイルには %u"),
                tracks, seen));
    if (style_ == Style::Csv) {
      PrintErr(Format(Tr("quilmo: the header announces %u tracks, the file holds %u\n",
                         "quilmo: ヘッダのトラック数は %u, ファイルには %u\n"),
                      tracks, seen));
    }
    damaged_ = true;
  }
  if (style_ == Style::Csv) Line("0, 0, End_of_file");
  if (style_ == Style::Json) {
    std::string list;
    for (const std::string& d : damage_) list += (list.empty() ? "" : ", ") + d;
    PrintOut(Format("\n  ],\n  \"damage\": [%s],\n  \"whole\": %s\n}\n", list.c_str(),
                    damaged_ ? "false" : "true"));
  }
  return !damaged_;
}

}  // namespace

int RunDumpCommand(const CliOptions& options) {
  if (options.operands.size() != 1) {
    return UsageError(Tr("dump needs one FILE", "dump にはファイルを一つ指定します"));
  }
  const std::string& path = options.operands[0];
  std::vector<uint8_t> file;
  std::string error;
  if (!ReadInput(path, file, error)) {
    PrintErr(error + "\n");
    return kExitFailed;
  }
  Dump dump(file, options.csv ? Style::Csv : options.json ? Style::Json : Style::Listing);
  bool whole = dump.Run();
  FlushOut();
  return whole ? kExitOk : kExitFailed;
}

}  // namespace quilmo
