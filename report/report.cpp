// The conversion report as an aligned table (English or Japanese) and as
// JSON (docs/report-schema.json).
#include "report/report.h"

#include <algorithm>

#include "engine/engine.h"
#include "messages/messages.h"
#include "text/json_writer.h"
#include "text/valid_text.h"

namespace quilmo {
namespace {

// Width is counted in the columns DisplayWidth gives, not in bytes, so Japanese labels line up
// with English ones. Text already at or past the width comes back as it is, with no space added
// after it.
std::string Pad(const std::string& text, size_t width) {
  size_t w = DisplayWidth(text);
  return w >= width ? text : text + std::string(width - w, ' ');
}

// A type without a case of its own gets the common MetaOther name; Table prints the type's hex
// number in front, so such rows can still be told apart.
MsgId MetaName(int type) {
  switch (type) {
    case 0x00:
      return MsgId::MetaSequenceNumber;
    case 0x01:
      return MsgId::DumpText;
    case 0x02:
      return MsgId::DumpCopyright;
    case 0x03:
      return MsgId::DumpTrackName;
    case 0x04:
      return MsgId::DumpInstrument;
    case 0x05:
      return MsgId::DumpLyric;
    case 0x06:
      return MsgId::DumpMarker;
    case 0x07:
      return MsgId::DumpCuePoint;
    case 0x20:
      return MsgId::MetaChannelPrefix;
    case 0x21:
      return MsgId::MetaPort;
    case 0x2F:
      return MsgId::DumpEndOfTrack;
    case 0x54:
      return MsgId::MetaSmpteOffset;
    case 0x7F:
      return MsgId::MetaSequencer;
  }
  return MsgId::MetaOther;
}

// Minimum, mean and maximum in one cell: notes of 40, 80 and 90 give "40 / 70.0 / 90". With no
// notes there is nothing to measure and a dash stands in.
std::string Velocities(const VelocityStats& v) {
  if (v.count == 0) return "-";
  return Format("%d / %.1f / %d", v.min, v.Mean(), v.max);
}

// The counts of a report, one row each: the section that shows it, its
// label and its JSON member. The text shows the rows of Volume on one line.
enum class Section { Notes, Volume, Removed };

// One row feeds both outputs: Table reads label, ReportMembers reads json, and both fetch the
// number by reason. The label of a Volume row is not read, as Table writes that line itself.
struct CountRow {
  Reason reason;
  Section section;
  MsgId label;
  const char* json;
};

// The order here is the order of the rows in the table and of the members in the JSON. Volume must
// keep exactly two rows, kept before dropped: Table puts them by position into an array of two.
constexpr CountRow kCountRows[] = {
    {Reason::Folded, Section::Notes, MsgId::ReportFolds, "folded"},
    {Reason::CloseRestrike, Section::Notes, MsgId::ReportRestrikes, "closeRestrikes"},
    {Reason::EarlyOff, Section::Notes, MsgId::ReportEarlyOffs, "earlyOffs"},
    {Reason::EarlyOffRemoved, Section::Notes, MsgId::ReportEarlyOffsRemoved, "earlyOffsRemoved"},
    {Reason::Cut, Section::Notes, MsgId::ReportCuts, "cut"},
    {Reason::ClosedNothing, Section::Notes, MsgId::ReportReleasesDropped, "releasesDropped"},
    {Reason::CleanUpRelease, Section::Notes, MsgId::ReportCleanUpReleases, "cleanUpReleasesDropped"},
    {Reason::CleanUpStrike, Section::Notes, MsgId::ReportCleanUpStrikes, "cleanUpStrikesDropped"},
    {Reason::VolumeKept, Section::Volume, MsgId::ReportVolume, "kept"},
    {Reason::VolumeUnchanged, Section::Volume, MsgId::ReportVolume, "dropped"},
    {Reason::Program, Section::Removed, MsgId::ReportProgram, "program"},
    {Reason::PitchBend, Section::Removed, MsgId::ReportPitchBend, "pitchBend"},
    {Reason::Pressure, Section::Removed, MsgId::ReportPressure, "pressure"},
    {Reason::Pan, Section::Removed, MsgId::ReportPan, "pan"},
    {Reason::Controller, Section::Removed, MsgId::ReportControllers, "controllers"},
    {Reason::Sysex, Section::Removed, MsgId::ReportSysex, "sysex"},
    {Reason::OtherSystem, Section::Removed, MsgId::ReportOtherSystem, "otherSystem"},
    {Reason::Meta, Section::Removed, MsgId::ReportMetas, "meta"},  // and by type
    {Reason::LeftOutChannel, Section::Removed, MsgId::ReportLeftOutChannels, "leftOutChannels"},
    {Reason::Broken, Section::Removed, MsgId::ReportBroken, "broken"},
};

// Sums of every count; velocities, keys at once and lengths as a whole.
ConversionReport Total(const std::vector<FileReport>& files) {
  // Ticks and division are not summed, since a tick lasts differently from file to file; callers
  // therefore print the result with withTicks false.
  ConversionReport t;
  for (const FileReport& f : files) {
    if (!f.converted) continue;
    const ConversionReport& r = f.report;
    t.eventsIn += r.eventsIn;
    for (int c = 0; c < 16; ++c) {
      t.channels[c].events += r.channels[c].events;
      t.channels[c].notesIn += r.channels[c].notesIn;
      t.channels[c].notesKept += r.channels[c].notesKept;
      // One converted file that leaves the channel out is enough to mark it in the total.
      t.channels[c].leftOut = t.channels[c].leftOut || r.channels[c].leftOut;
    }
    for (size_t i = 0; i < kReasons; ++i) t.counts[i] += r.counts[i];
    for (int m = 0; m < 128; ++m) t.metaDropped[m] += r.metaDropped[m];
    // Side 0 merges the velocities before conversion, side 1 those after it.
    for (int side = 0; side < 2; ++side) {
      VelocityStats& x = side ? t.velocityOut : t.velocityIn;
      const VelocityStats& y = side ? r.velocityOut : r.velocityIn;
      // A file without notes has no real minimum or maximum, so it must not take part in the
      // comparison.
      if (y.count == 0) continue;
      // While x is still empty it takes the first file's values instead of comparing with its own
      // starting ones. This relies on x.count being raised only afterwards.
      x.min = x.count ? std::min(x.min, y.min) : y.min;
      x.max = x.count ? std::max(x.max, y.max) : y.max;
      // Counts and sums are added rather than means averaged, so each note weighs the same: one
      // note of 100 and three of 60 give 280 / 4 = 70, not 80.
      x.count += y.count;
      x.sum += y.sum;
    }
    // The files are separate songs, so their peaks do not add up: 10 keys in one and 14 in another
    // give 14. The lengths below do add up.
    t.maxSoundingIn = std::max(t.maxSoundingIn, r.maxSoundingIn);
    t.maxSoundingOut = std::max(t.maxSoundingOut, r.maxSoundingOut);
    t.lengthInSeconds += r.lengthInSeconds;
    t.lengthOutSeconds += r.lengthOutSeconds;
  }
  return t;
}

// The table of one report. withTicks is false for a batch's total, whose
// files may count ticks differently.
std::string Table(const ConversionReport& r, bool withTicks) {
  const size_t kLabel = 38;
  std::string out;
  // With the indent of 2, the label's 38 columns and 18 for the first value, the second value
  // starts after 58 columns. It ends the line and needs no padding.
  auto row3 = [&](const std::string& label, const std::string& a, const std::string& b) {
    out += "  " + Pad(label, kLabel) + Pad(a, 18) + b + "\n";
  };
  auto row = [&](const std::string& label, int64_t n) {
    out += "  " + Pad(label, kLabel) + Format("%lld", static_cast<long long>(n)) + "\n";
  };
  row3("", Text(MsgId::ReportBefore), Text(MsgId::ReportAfter));
  if (withTicks) {
    row3(Text(MsgId::ReportLengthTicks), Format("%d", r.lengthInTicks), Format("%d", r.lengthOutTicks));
  }
  row3(Text(MsgId::ReportLengthSeconds), Format("%.3f", r.lengthInSeconds), Format("%.3f", r.lengthOutSeconds));
  row3(Text(MsgId::ReportNotes), Format("%lld", static_cast<long long>(NotesIn(r))),
       Format("%lld", static_cast<long long>(NotesKept(r))));
  row3(Text(MsgId::ReportVelocity), Velocities(r.velocityIn), Velocities(r.velocityOut));
  row3(Text(MsgId::ReportKeysAtOnce), Format("%d", r.maxSoundingIn), Format("%d", r.maxSoundingOut));
  int64_t volume[2] = {};
  int v = 0;
  for (const CountRow& c : kCountRows) {
    // Filled in the order of kCountRows, so volume[0] is the kept count and volume[1] the dropped
    // one.
    if (c.section == Section::Volume) volume[v++] = r.Count(c.reason);
  }
  out += "  " + Pad(Text(MsgId::ReportVolume), kLabel) +
         Format(Text(MsgId::ReportVolumeKeptDropped), static_cast<long long>(volume[0]),
                static_cast<long long>(volume[1])) +
         "\n\n";

  // The widths 12, 12 and 14 are repeated in the channel rows below; change them together or the
  // headings drift from their numbers.
  out += "  " + Pad(Text(MsgId::ReportChannel), 12) + Pad(Text(MsgId::ReportEvents), 12) + Pad(Text(MsgId::ReportNotesIn), 14) + Text(MsgId::ReportNotesKept) + "\n";
  for (int c = 0; c < 16; ++c) {
    const ChannelCounts& ch = r.channels[c];
    // Channels without events get no row, whereas a channel that is left out but had events is
    // shown, with a dash in place of its kept notes.
    if (ch.events == 0) continue;
    out += "  " + Pad(Format("%d", c + 1), 12) +
           Pad(Format("%lld", static_cast<long long>(ch.events)), 12) +
           Pad(Format("%lld", static_cast<long long>(ch.notesIn)), 14) +
           (ch.leftOut ? std::string("- (") + Text(MsgId::ReportLeftOut) + ")"
                       : Format("%lld", static_cast<long long>(ch.notesKept))) +
           "\n";
  }
  // Volume is missing from this list because its two counts already stand on one line above.
  for (Section section : {Section::Notes, Section::Removed}) {
    out += "\n  " + std::string(section == Section::Notes ? Text(MsgId::ReportRules) : Text(MsgId::ReportRemoved)) + "\n";
    for (const CountRow& c : kCountRows) {
      if (c.section != section) continue;
      row(std::string("  ") + Text(c.label), r.Count(c.reason));
      // Only the meta row goes on: its total is followed by one deeper indented row for each type
      // that was dropped at least once, such as "FF 2F" and its name.
      if (c.reason != Reason::Meta) continue;
      for (int t = 0; t < 128; ++t) {
        if (r.metaDropped[t] != 0) row(Format("    FF %02X %s", t, Text(MetaName(t))), r.metaDropped[t]);
      }
    }
  }
  return out;
}

std::string Heading(const FileReport& f) {
  return std::string(Text(MsgId::ReportTitle)) + ": " + f.input + " -> " + f.output + "\n";
}

// The three members are written even without notes, then as null, so a reader finds the same keys
// either way and cannot take a 0 for a measured velocity.
void VelocityJson(JsonWriter& w, const VelocityStats& v) {
  w.BeginObject();
  w.Key("count").Int(v.count);
  if (v.count == 0) {
    for (const char* name : {"min", "mean", "max"}) w.Key(name).Null();
  } else {
    w.Key("min").Int(v.min);
    w.Key("mean").Real(v.Mean());
    w.Key("max").Int(v.max);
  }
  w.EndObject();
}

// The members of one report, in the object open in w.
void ReportMembers(JsonWriter& w, const ConversionReport& r, bool withTicks) {
  // Writes only the value, so w.Key must have been called just before. A batch's total has no
  // "ticks" member at all.
  auto side = [&](int32_t ticks, double seconds) {
    w.BeginObject();
    if (withTicks) w.Key("ticks").Int(ticks);
    w.Key("seconds").Real(seconds);
    w.EndObject();
  };
  w.Key("length").BeginObject();
  w.Key("before");
  side(r.lengthInTicks, r.lengthInSeconds);
  w.Key("after");
  side(r.lengthOutTicks, r.lengthOutSeconds);
  w.EndObject();
  w.Key("channels").BeginArray(JsonLayout::Lines);
  for (int c = 0; c < 16; ++c) {
    const ChannelCounts& ch = r.channels[c];
    if (ch.events == 0) continue;
    w.BeginObject();
    w.Key("channel").Int(c + 1);
    w.Key("events").Int(ch.events);
    w.Key("notesIn").Int(ch.notesIn);
    // Unlike the table, which shows a dash for a left-out channel, the JSON gives the number and
    // the flag side by side.
    w.Key("notesKept").Int(ch.notesKept);
    w.Key("leftOut").Bool(ch.leftOut);
    w.EndObject();
  }
  w.EndArray();
  // The members of a section's rows, the meta events by type among them.
  auto counts = [&](Section section) {
    // Writes into whatever object is open, so the json names of a section must differ from each
    // other and from members already there, such as "in" and "kept" under "notes".
    for (const CountRow& c : kCountRows) {
      if (c.section != section) continue;
      w.Key(c.json);
      if (c.reason != Reason::Meta) {
        w.Int(r.Count(c.reason));
        continue;
      }
      w.BeginObject();
      w.Key("total").Int(r.Metas());
      w.Key("byType").BeginObject();
      for (int t = 0; t < 128; ++t) {
        // The key is the type as two hex digits, "2F" for 0x2F. Types with no dropped event are
        // omitted, so byType may be an empty object.
        if (r.metaDropped[t] != 0) w.Key(Format("%02X", t)).Int(r.metaDropped[t]);
      }
      w.EndObject();
      w.EndObject();
    }
  };
  w.Key("notes").BeginObject();
  w.Key("in").Int(NotesIn(r));
  w.Key("kept").Int(NotesKept(r));
  counts(Section::Notes);
  w.EndObject();
  w.Key("velocity").BeginObject();
  w.Key("before");
  VelocityJson(w, r.velocityIn);
  w.Key("after");
  VelocityJson(w, r.velocityOut);
  w.EndObject();
  w.Key("volume").BeginObject();
  counts(Section::Volume);
  w.EndObject();
  w.Key("keysAtOnce").BeginObject();
  w.Key("before").Int(r.maxSoundingIn);
  w.Key("after").Int(r.maxSoundingOut);
  w.EndObject();
  w.Key("removed").BeginObject();
  counts(Section::Removed);
  w.EndObject();
}

// The times, volume and output channel come from the snapshot TakeSnapshot makes; the channel list
// and the two switches are read from the settings directly.
void SettingsJson(JsonWriter& w, const Settings& s) {
  ConversionParams p = TakeSnapshot(s);
  w.BeginObject();
  w.Key("sameWindowMs").Int(p.sameWindowMs);
  w.Key("earlyOffMs").Int(p.earlyOffMs);
  w.Key("maxNoteMs").Int(p.maxNoteMs);
  w.Key("endTimeMs").Int(p.endTimeMs);
  w.Key("initialVolume").Int(p.initialVolume);
  // Channels count from 0 inside the program and from 1 in the report.
  w.Key("outputChannel").Int(p.outputChannel + 1);
  w.Key("channelsLeftOut").BeginArray();
  for (int c = 0; c < 16; ++c) {
    // A zero entry means the channel is left out: if only ChgSetCH[9] is 0, the array is [10].
    if (s.ChgSetCH[c] == 0) w.Int(c + 1);
  }
  w.EndArray();
  w.Key("pan").Bool(s.CH_BPH != 0);
  w.Key("superpose").Bool(s.CH_MUL != 0);
  w.EndObject();
}

// One file's object; the run's settings as its last member when given (a
// file on its own).
void FileJson(JsonWriter& w, const FileReport& f, const Settings* settings) {
  w.BeginObject(JsonLayout::Lines);
  w.NameMember("input", f.input);
  w.NameMember("output", f.output);
  w.Key("converted").Bool(f.converted);
  // A file that failed still gets its object, with its names and converted false, but without
  // division or any counts.
  if (f.converted) {
    w.Key("division").Int(f.report.division);
    ReportMembers(w, f.report, true);
  }
  if (settings != nullptr) {
    w.Key("settings");
    SettingsJson(w, *settings);
  }
  w.EndObject();
}

}  // namespace

int64_t NotesIn(const ConversionReport& r) {
  int64_t n = 0;
  for (const ChannelCounts& c : r.channels) n += c.notesIn;
  return n;
}

int64_t NotesKept(const ConversionReport& r) {
  int64_t n = 0;
  for (const ChannelCounts& c : r.channels) n += c.notesKept;
  return n;
}

namespace {

// The warning for a silent output: the channels of the bits in leftOut
// (bit c: channel c + 1) as why, or none.
std::string SilentWarning(uint16_t leftOut) {
  // Builds the list in channel order: the bits 0x0201 give "1, 10". No bit set means no channel is
  // to blame, and the plain warning is used.
  std::string channels;
  for (int c = 0; c < 16; ++c) {
    if ((leftOut >> c) & 1) channels += (channels.empty() ? "" : ", ") + std::to_string(c + 1);
  }
  return channels.empty() ? Say(MsgId::WarnNoNotes)
                          : Say(MsgId::WarnNotesLeftOut, channels.c_str());
}

}  // namespace

std::string NoNotesWarning(const NotesWritten& written, bool standardInput) {
  if (standardInput || written.noteOns > 0) return Say(MsgId::WarnNoNotes);
  return SilentWarning(written.leftOutWithNotes);
}

std::vector<std::string> HeaderWarnings(const SongHeader& header) {
  std::vector<std::string> lines;
  // The fields of an incomplete header are not judged, so it yields no warnings. A whole one can
  // yield both, format 2 first.
  if (!header.whole) return lines;
  if (header.format == 2) lines.push_back(Say(MsgId::WarnFormat2));
  // In a MIDI file header the top bit of the division marks SMPTE time: 0xE728 has it, while 480
  // ticks per quarter note (0x01E0) does not.
  if (header.division & 0x8000) lines.push_back(Say(MsgId::WarnSmpte));
  return lines;
}

std::string NoNotesWarning(const ConversionReport& report) {
  // An empty string tells the caller that there is nothing to warn about.
  if (NotesKept(report) > 0) return std::string();
  // Why the song came out silent: no notes at all, or only on channels
  // that are left out (a drums-only song with channel 10 off).
  uint16_t leftOut = 0;
  for (int c = 0; c < 16; ++c) {
    // Both conditions are needed: a left-out channel without notes did not cause the silence.
    // Notes on channel 10 alone, left out, set bit 9 (0x0200), and the warning names channel 10.
    if (report.channels[c].notesIn > 0 && report.channels[c].leftOut) {
      leftOut = static_cast<uint16_t>(leftOut | (1u << c));
    }
  }
  return SilentWarning(leftOut);
}

std::string ReportText(const FileReport& f) {
  if (!f.converted) return Heading(f) + "  " + Text(MsgId::ReportNotConverted) + "\n";
  return Heading(f) + Table(f.report, true);
}

std::string BatchReportText(const std::vector<FileReport>& files) {
  std::string out;
  size_t converted = 0;
  for (const FileReport& f : files) {
    // Failed files are listed too, each with a line saying so, but only converted ones are
    // counted: one failure among three files gives 2/3 in the total's heading.
    out += ReportText(f) + "\n";
    if (f.converted) ++converted;
  }
  out += Format("%s (%zu/%zu %s)\n", Text(MsgId::ReportTotal), converted, files.size(), Text(MsgId::ReportFiles));
  return out + Table(Total(files), false);
}

std::string ReportJson(const FileReport& f, const Settings& settings) {
  JsonWriter w;
  FileJson(w, f, &settings);
  w.Finish();
  return w.Text();
}

// The settings apply to the whole run, so they are written once at the top and FileJson gets
// nullptr for each file.
std::string BatchReportJson(const std::vector<FileReport>& files, const Settings& settings) {
  JsonWriter w;
  w.BeginObject(JsonLayout::Lines);
  w.Key("settings");
  SettingsJson(w, settings);
  w.Key("files").BeginArray(JsonLayout::Lines);
  for (const FileReport& f : files) FileJson(w, f, nullptr);
  w.EndArray();
  int64_t converted = 0;
  for (const FileReport& f : files) converted += f.converted ? 1 : 0;
  w.Key("total").BeginObject(JsonLayout::Lines);
  w.Key("files").Int(static_cast<int64_t>(files.size()));
  w.Key("converted").Int(converted);
  // Adds its members to the "total" object after the two file counts, whose names must therefore
  // not occur among those ReportMembers writes.
  ReportMembers(w, Total(files), false);
  w.EndObject();
  w.EndObject();
  w.Finish();
  return w.Text();
}

}  // namespace quilmo
