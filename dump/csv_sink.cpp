/*
 * Turns the walk's calls into midicsv records, one line each. Unlisted keeps only the first thing
 * that the records cannot carry, and End, which comes last, turns it into an error, so the order
 * of calls decides which reason the user reads.
 */
#include "dump/dump_sinks.h"

namespace quilmo {

void DumpCsv::NoSong(const std::string& what) { out_.error(out_.shown + ": " + what); }

void DumpCsv::Header(const DumpHeader& h) {
  if (h.complete) Line(Format("0, 0, Header, %u, %u, %u", h.format, h.tracks, h.division));
}

// Tracks count from 0 in the walk and from 1 in the records: track 0 gives "1, 0, Start_track".
// Event relies on the number kept here.
void DumpCsv::TrackStart(const DumpChunk& c) {
  track_ = c.number;
  Line(Format("%u, 0, Start_track", c.number + 1));
}

void DumpCsv::Event(const DumpEvent& e) { Line(CsvRecord(e, track_)); }

void DumpCsv::Damage(size_t offset, const std::string& what) {
  out_.error(Format(Text(MsgId::DumpDamagedAt, out_.language), offset, offset, what.c_str()));
}

void DumpCsv::Unlisted(size_t offset, const std::string& what) {
  if (!unlisted_.empty()) return;
  unlisted_ = Format(Text(MsgId::DumpUnlistedAt, out_.language), offset, offset, what.c_str());
}

void DumpCsv::End(const DumpEnd& end) {
  if (!end.chunks) return;
  const Language l = out_.language;
  if (end.announced != end.found) {
    out_.error(Format(Text(MsgId::DumpTrackCount, l), end.announced, end.found));
  }
  Line("0, 0, End_of_file");
  // csvmidi writes a status byte either wherever one can run on or, with
  // -x, never; a file that does both comes back otherwise.
  if (end.statusWritten && end.statusLeftOut) {
    // Has no effect when an earlier reason is already kept.
    Unlisted(0, Text(MsgId::DumpMixedRunningStatus, l));
  } else if (end.statusWritten && unlisted_.empty()) {
    out_.warning(out_.shown + ": " + Text(MsgId::DumpNeedsX, l));
  }
  if (!unlisted_.empty()) out_.error(Format(Text(MsgId::DumpNoRoundTrip, l), unlisted_.c_str()));
}

}  // namespace quilmo
