/*
 * Renders one decoded event in three forms: ListingText as a line to read, CsvRecord as a midicsv
 * record, WriteJsonEvent as a JSON object. Each splits on the status byte: below 0xF0 a channel
 * event, 0xFF a meta event, otherwise a sysex. Channel events are read without a length check, so
 * they must come with their one or two data bytes, as the walk ensures. Meta events may have any
 * length, and their fixed-size numbers are decoded only when the length fits.
 */
#include "dump/dump_event.h"

#include <cinttypes>
#include <cstdio>

#include "messages/messages.h"
#include "text/json_writer.h"
#include "text/valid_text.h"

namespace quilmo {

// Joins the bytes with spaces and stops after max of them: 4D 54 68 with max 2 gives "4D 54 ...".
std::string Hex(const uint8_t* bytes, size_t n, size_t max) {
  std::string out;
  for (size_t i = 0; i < n && i < max; ++i) out += Format(i ? " %02X" : "%02X", bytes[i]);
  if (n > max) out += " ...";
  return out;
}

// One character of code page 932 at p (n bytes left): its length, 0 when
// the byte starts none (a lone trail byte, a lead byte at the end, a
// control byte).
static size_t Cp932Length(const uint8_t* p, size_t n) {
  return p[0] < 0x20 || p[0] == 0x7F ? 0 : Cp932CharacterLength(p, n);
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
      // Only the first byte is escaped when a longer character cannot be converted; the byte after
      // it is then read afresh.
      out += Format("\\x%02X", c);
      length = 1;
    }
    // Steps over whole characters, since the second byte of a code page 932 pair can be 0x5C,
    // which would otherwise be escaped as a backslash.
    i += length == 0 ? 1 : length;
  }
  return out + "\"";
}

// A text as midicsv writes it: quotes doubled, a backslash doubled, the
// bytes that are no graphic character of Latin-1 in octal; all others as
// they are, so that csvmidi gets the very bytes back.
static std::string CsvText(const uint8_t* bytes, size_t n) {
  std::string out = "\"";
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = bytes[i];
    if (c == '"') {
      out += "\"\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      // Three octal digits in every case, so a digit that follows in the text is not taken into
      // the number: 0x0A and then "1" gives \0121.
      out += Format("\\%03o", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}


// Reads n bytes with the highest first, at most four to fit 32 bits: 07 A1 20 gives 500000. The
// caller makes sure that they exist.
uint32_t Be(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// Each number brings its own leading comma, so the result can follow a count directly and is empty
// for no bytes.
static std::string Numbers(const uint8_t* p, uint32_t n) {
  std::string out;
  for (uint32_t i = 0; i < n; ++i) out += Format(", %u", p[i]);
  return out;
}

static std::string ChannelText(uint8_t status, const uint8_t* p, Language language) {
  // Channels show as 1 to 16: status 0x93 is channel 4.
  int ch = (status & 0x0F) + 1;
  switch (status & 0xF0) {
    case 0x80:
      return Format(Text(MsgId::DumpNoteOffChKeyVelocity, language),
                    ch, p[0], p[1]);
    case 0x90:
      return Format(Text(MsgId::DumpNoteOnChKeyVelocity, language),
                    ch, p[0], p[1]);
    case 0xA0:
      return Format(Text(MsgId::DumpKeyPressureChKeyValue, language),
                    ch, p[0], p[1]);
    case 0xB0:
      return Format(Text(MsgId::DumpControllerChNumberValue, language),
                    ch, p[0], p[1]);
    case 0xC0:
      return Format(Text(MsgId::DumpProgramChangeChProgram, language),
                    ch, p[0]);
    case 0xD0:
      return Format(
          Text(MsgId::DumpChannelPressureChValue, language), ch,
          p[0]);
    default:
      // Two seven-bit halves, low one first, centred on 0: 00 40 gives 64 * 128 - 8192 = 0, and
      // the range is -8192 to 8191.
      return Format(Text(MsgId::DumpPitchBendChValue, language), ch,
                    (p[0] | (p[1] << 7)) - 8192);
  }
}

static std::string MetaText(uint8_t type, const uint8_t* p, uint32_t n, Language language) {
  static const MsgId kTexts[] = {MsgId::DumpText,       MsgId::DumpCopyright, MsgId::DumpTrackName,
                                 MsgId::DumpInstrument, MsgId::DumpLyric,     MsgId::DumpMarker,
                                 MsgId::DumpCuePoint};
  // Types 0x08 to 0x0F have no entry in the table and go under the plain text label.
  if (type >= 0x01 && type <= 0x0F) {
    const char* name = Text(type <= 0x07 ? kTexts[type - 1] : MsgId::DumpText, language);
    return Format("%-16s %s", name, Quoted(p, n).c_str());
  }
  // A case whose length does not fit breaks out to the last return, which shows the bytes, so the
  // fixed-size cases never read past the data.
  switch (type) {
    case 0x00:
      if (n == 2) return Format(Text(MsgId::DumpSequenceNumber, language), Be(p, 2));
      break;
    case 0x20:
      if (n == 1) return Format(Text(MsgId::DumpChannelPrefixCh, language), p[0] + 1u);
      break;
    case 0x21:
      if (n == 1) return Format(Text(MsgId::DumpPort, language), p[0]);
      break;
    case 0x2F:
      if (n == 0) return Text(MsgId::DumpEndOfTrack, language);
      break;
    case 0x51:
      if (n == 3) {
        // 500000 microseconds a quarter note give 120 a minute; a tempo of 0 shows 0.0 in place of
        // a division by zero.
        uint32_t us = Be(p, 3);
        return Format(Text(MsgId::DumpTempoUsPerQuarterNote, language),
                      us, us ? 60000000.0 / us : 0.0);
      }
      break;
    case 0x54:
      // The low five bits of the first byte hold the hours; the frame rate above them is masked
      // out here, while CsvRecord writes the byte whole.
      if (n == 5)
        return Format(Text(MsgId::DumpSmpteOffset, language),
                      p[0] & 0x1Fu, p[1], p[2], p[3], p[4]);
      break;
    case 0x58:
      // The denominator is stored as an exponent: 3 gives 1 << 3 = 8. Masking with 31 keeps the
      // shift defined for byte values of 32 and up.
      if (n == 4)
        return Format(Text(MsgId::DumpTimeSignatureClocksPerClick, language),
                      p[0], 1u << (p[1] & 31), p[2], p[3]);
      break;
    case 0x59:
      if (n == 2) {
        // The key is a signed byte: 0xFD is -3, three flats.
        const bool flats = static_cast<int8_t>(p[0]) < 0;
        return Format(Text(MsgId::DumpKeySignature, language),
                      static_cast<int8_t>(p[0]),
                      flats ? Text(MsgId::DumpFlats, language) : Text(MsgId::DumpSharps, language),
                      p[1] == 0   ? Text(MsgId::DumpMajor, language)
                      : p[1] == 1 ? Text(MsgId::DumpMinor, language)
                                  : Text(MsgId::DumpMode, language));
      }
      break;
    case 0x7F:
      return Format(Text(MsgId::DumpSequencerDataBytes, language), n,
                    Hex(p, n).c_str());
    default:
      return Format(Text(MsgId::DumpMetaBytes, language), type,
                    n, Hex(p, n).c_str());
  }
  return Format(Text(MsgId::DumpMetaBytesAnUnusualLength, language),
                type, n, Hex(p, n).c_str());
}

std::string ListingText(const DumpEvent& e, Language language) {
  std::string head = Format("%10" PRIu64 "%10u  ", e.tick, e.delta);
  // Brackets mark a status byte that the file left out; both forms are eight columns wide, so the
  // text lines up.
  head += e.running ? Format("(%02X)    ", e.status) : Format("%02X      ", e.status);
  if (e.status < 0xF0) return head + ChannelText(e.status, e.data, language);
  if (e.status == 0xFF) return head + MetaText(e.metaType, e.data, e.size, language);
  return head + Format(Text(MsgId::DumpBytes, language),
                       e.status == 0xF0 ? Text(MsgId::DumpSysex, language)
                                        : Text(MsgId::DumpSysexEscape, language),
                       e.size, Hex(e.data, e.size).c_str());
}

// Tracks count from 1 but channels from 0 here, unlike the listing, where channels start at 1.
std::string CsvRecord(const DumpEvent& e, uint32_t track) {
  std::string at = Format("%u, %" PRIu64 ", ", track + 1, e.tick);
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
      // The raw value, 0 to 16383 with the centre at 8192, where the listing shows the distance
      // from the centre.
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
  // Types 0x08 to 0x0F, shown as text in the listing, fall through to Unknown_meta_event with
  // their bytes.
  if (type >= 0x01 && type <= 0x07) return at + kTexts[type - 1] + (", " + CsvText(p, n));
  if (type == 0x00 && n == 2) return at + Format("Sequence_number, %u", Be(p, 2));
  if (type == 0x20 && n == 1) return at + Format("Channel_prefix, %u", p[0]);
  if (type == 0x21 && n == 1) return at + Format("MIDI_port, %u", p[0]);
  // Data in the event is dropped here; the walk reports it through Unlisted before it sends the
  // event.
  if (type == 0x2F) return at + "End_track";
  if (type == 0x51 && n == 3) return at + Format("Tempo, %u", Be(p, 3));
  if (type == 0x54 && n == 5) {
    return at + Format("SMPTE_offset, %u, %u, %u, %u, %u", p[0], p[1], p[2], p[3], p[4]);
  }
  if (type == 0x58 && n == 4) {
    return at + Format("Time_signature, %u, %u, %u, %u", p[0], p[1], p[2], p[3]);
  }
  // A key of -7..7 in major or minor; any other is kept by its bytes.
  if (type == 0x59 && n == 2 && static_cast<int8_t>(p[0]) >= -7 && static_cast<int8_t>(p[0]) <= 7 &&
      p[1] <= 1) {
    return at +
           Format("Key_signature, %d, \"%s\"", static_cast<int8_t>(p[0]), p[1] ? "minor" : "major");
  }
  if (type == 0x7F) return at + Format("Sequencer_specific, %u", n) + Numbers(p, n);
  // Also takes known types of an unfitting length, keeping their type, count and bytes.
  return at + Format("Unknown_meta_event, %u, %u", type, n) + Numbers(p, n);
}

void WriteJsonEvent(const DumpEvent& e, JsonWriter& w) {
  w.BeginObject();
  w.Key("tick").Unsigned(e.tick);
  w.Key("delta").Unsigned(e.delta);
  w.Key("status").Unsigned(e.status);
  w.Key("running").Bool(e.running);
  if (e.status < 0xF0) {
    static const char* const kKinds[] = {"note_off",   "note_on",        "key_pressure",
                                         "controller", "program_change", "channel_pressure",
                                         "pitch_bend"};
    // The high half of a channel status runs from 8 to 14: 0x90 gives 9 - 8 = 1, note_on.
    w.Key("kind").String(kKinds[(e.status >> 4) - 8]);
    w.Key("channel").Unsigned((e.status & 0x0Fu) + 1);
  } else if (e.status == 0xFF) {
    w.Key("kind").String("meta");
    w.Key("type").Unsigned(e.metaType);
    // The text is an extra reading; the data array below holds the same bytes as numbers.
    if (e.metaType >= 0x01 && e.metaType <= 0x0F) w.Key("text").Cp932Text(e.data, e.size);
  } else {
    w.Key("kind").String(e.status == 0xF0 ? "sysex" : "sysex_escape");
  }
  w.Key("data").ByteArray(e.data, e.size);
  w.EndObject();
}

}  // namespace quilmo
