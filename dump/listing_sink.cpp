/*
 * Turns each call of the walk into lines of text, worded in the output's language and handed on at
 * once, so nothing is kept between calls. Only NoSong goes to the error callback instead of the
 * listing.
 */
#include "dump/dump_sinks.h"

namespace quilmo {

void DumpListing::NoSong(const std::string& what) { out_.error(out_.shown + ": " + what); }

void DumpListing::Header(const DumpHeader& h) {
  const Language l = out_.language;
  if (!h.complete) {
    Line(Format(Text(MsgId::DumpMThdLength, l), h.length));
    return;
  }
  // With the top bit set, the high byte is a negative frame rate: 0xE728 gives 0xE7, which is -25
  // as int8_t and so 25 frames per second, and 0x28, 40 ticks. Without the cast it would read as
  // 231.
  std::string timing = h.division & 0x8000
                           ? Format(Text(MsgId::DumpFramesPerSecondTicksPer, l),
                                    -static_cast<int8_t>(h.division >> 8), h.division & 0xFF)
                           : Format(Text(MsgId::DumpTicksPerQuarterNote, l), h.division);
  Line(Format(Text(MsgId::DumpHeader, l), h.length, h.format, h.tracks, h.tracks == 1 ? "" : "s",
              h.division, timing.c_str()));
}

void DumpListing::ChunkStart(const DumpChunk& c) {
  Line("");
  // A cut chunk gets the blank line but no heading.
  if (c.cut) return;
  if (c.track) {
    Line(Format(Text(MsgId::DumpMTrkBytesAtOffset, out_.language), c.number, c.length, c.body));
  } else {
    Line(Format(Text(MsgId::DumpChunkBytesAtOffsetNot, out_.language), Quoted(c.type, 4).c_str(),
                c.length, c.body));
  }
}

void DumpListing::TrackStart(const DumpChunk&) {
  Line(Text(MsgId::DumpTickDeltaStatusEvent, out_.language));
}

void DumpListing::Event(const DumpEvent& e) { Line(ListingText(e, out_.language)); }

void DumpListing::TrackEnd(size_t after) {
  if (after > 0) Line(Format(Text(MsgId::DumpAfterEndOfTrack, out_.language), after));
}

void DumpListing::Damage(size_t offset, const std::string& what) {
  Line("  " + Format(Text(MsgId::DumpDamagedAt, out_.language), offset, offset, what.c_str()));
}

void DumpListing::End(const DumpEnd& end) {
  // The count is mentioned only when the numbers differ, such as 3 announced and 2 found.
  if (end.announced == end.found) return;
  Line("");
  Line(Format(Text(MsgId::DumpTrackCount, out_.language), end.announced, end.found));
}

}  // namespace quilmo
