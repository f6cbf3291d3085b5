// The conversion report as an aligned table (English or Japanese) and as
// JSON (docs/report-schema.json).
#include "cli/report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/output.h"
#include "cli/say.h"
#include "text/valid_text.h"
#include "cli/whole_file.h"
#include "messages/messages.h"
#include "engine/engine.h"

namespace quilmo {
namespace {

// Widths come from DisplayWidth and not from the byte count, so Japanese labels line up as English
// ones do: "ab" padded to 5 gets three spaces. Text as wide as the column or wider comes back
// unchanged, neither cut nor followed by a space, so a column has to be wider than its longest
// label.
std::string Pad(const std::string& text, size_t width) {
  size_t w = DisplayWidth(text);
  return w >= width ? text : text + std::string(width - w, ' ');
}

// A type without a label of its own gets MetaOther. Table prints the type in hex before the name,
// so two such types still have rows that can be told apart.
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

std::string Velocities(const VelocityStats& v) {
  // Without notes there is no lowest, mean or highest value to show, hence the dash; VelocityJson
  // writes null for the same case.
  if (v.count == 0) return "-";
  return Format("%d / %.1f / %d", v.min, v.Mean(), v.max);
}

// The counts of a report, one row each: the section that shows it, its
// label and its JSON member. The text shows the rows of Volume on one line.
enum class Section { Notes, Volume, Removed };

// Ties a reason to its place in both formats: Table prints the label, ReportMembers writes the
// json name. A reason without a row here shows up in neither.
struct CountRow {
  Reason reason;
  Section section;
  MsgId label;
  const char* json;
};

// The order of the rows is the order of the output. Volume must have exactly two rows, kept before
// dropped: Table stores them by position in an array of two.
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
  // Files that were not converted add nothing. The lengths in ticks and the division are not
  // summed, so the result is only fit for output with withTicks false.
  ConversionReport t;
  for (const FileReport& f : files) {
    if (!f.converted) continue;
    const ConversionReport& r = f.report;
    t.eventsIn += r.eventsIn;
    for (int c = 0; c < 16; ++c) {
      t.channels[c].events += r.channels[c].events;
      t.channels[c].notesIn += r.channels[c].notesIn;
      t.channels[c].notesKept += r.channels[c].notesKept;
      // One file that leaves the channel out is enough to mark it so in the total.
      t.channels[c].leftOut = t.channels[c].leftOut || r.channels[c].leftOut;
    }
    for (size_t i = 0; i < kReasons; ++i) t.counts[i] += r.counts[i];
    for (int m = 0; m < 128; ++m) t.metaDropped[m] += r.metaDropped[m];
    for (int side = 0; side < 2; ++side) {
      VelocityStats& x = side ? t.velocityOut : t.velocityIn;
      const VelocityStats& y = side ? r.velocityOut : r.velocityIn;
      // A file without notes has no lowest or highest velocity to compare.
      if (y.count == 0) continue;
      // The first file with notes sets the range, later ones widen it: 10 notes of 40 to 100 and
      // 30 notes of 20 to 90 give 40 notes of 20 to 100. The count must grow after both
      // comparisons, which read it to see whether x holds anything yet. Adding sums and counts
      // weighs the mean by notes and not by files.
      x.min = x.count ? std::min(x.min, y.min) : y.min;
      x.max = x.count ? std::max(x.max, y.max) : y.max;
      x.count += y.count;
      x.sum += y.sum;
    }
    // The files are separate songs, so the peaks are not added: 12 keys in one and 9 in another
    // give 12. The lengths below do add up.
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
  // A row is two spaces, the label in 38 columns, the value before in 18, and the value after
  // without padding. The channel table further down has column widths of its own.
  const size_t kLabel = 38;
  std::string out;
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
  // Filled in the order of kCountRows: the first Volume row is the kept count, the second the
  // dropped one, as the format text expects them.
  int64_t volume[2] = {};
  int v = 0;
  for (const CountRow& c : kCountRows) {
    if (c.section == Section::Volume) volume[v++] = r.Count(c.reason);
  }
  out += "  " + Pad(Text(MsgId::ReportVolume), kLabel) +
         Format(Text(MsgId::ReportVolumeKeptDropped), static_cast<long long>(volume[0]),
                static_cast<long long>(volume[1])) +
         "\n\n";

  out += "  " + Pad(Text(MsgId::ReportChannel), 12) + Pad(Text(MsgId::ReportEvents), 12) + Pad(Text(MsgId::ReportNotesIn), 14) + Text(MsgId::ReportNotesKept) + "\n";
  for (int c = 0; c < 16; ++c) {
    const ChannelCounts& ch = r.channels[c];
    // A channel without a single event gets no row; one with events but no notes does.
    if (ch.events == 0) continue;
    // Channels are counted from 0 inside and shown from 1, so index 9 is printed as 10. For a
    // channel left out, the words in brackets stand in place of the kept count.
    out += "  " + Pad(Format("%d", c + 1), 12) +
           Pad(Format("%lld", static_cast<long long>(ch.events)), 12) +
           Pad(Format("%lld", static_cast<long long>(ch.notesIn)), 14) +
           (ch.leftOut ? std::string("- (") + Text(MsgId::ReportLeftOut) + ")"
                       : Format("%lld", static_cast<long long>(ch.notesKept))) +
           "\n";
  }
  // Volume is missing here because its two counts already stand on one line above.
  for (Section section : {Section::Notes, Section::Removed}) {
    out += "\n  " + std::string(section == Section::Notes ? Text(MsgId::ReportRules) : Text(MsgId::ReportRemoved)) + "\n";
    for (const CountRow& c : kCountRows) {
      if (c.section != section) continue;
      row(std::string("  ") + Text(c.label), r.Count(c.reason));
      // Only the meta row has a breakdown: after its total comes one row for each type that
      // occurred, so dropped lyrics appear as "FF 05" and their name.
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

std::string Num(int64_t n) { return Format("%lld", static_cast<long long>(n)); }
// JSON has no infinity and no NaN, so either is written as 0. Other values keep six significant
// digits: 1234.5678 becomes 1234.57.
std::string Real(double x) { return std::isfinite(x) ? Format("%.6g", x) : "0"; }

std::string VelocityJson(const VelocityStats& v) {
  // All four members stay, with null for what does not exist, so a reader finds the same shape for
  // a song without notes.
  if (v.count == 0) return "{\"count\": 0, \"min\": null, \"mean\": null, \"max\": null}";
  return "{\"count\": " + Num(v.count) + ", \"min\": " + Num(v.min) +
         ", \"mean\": " + Real(v.Mean()) + ", \"max\": " + Num(v.max) + "}";
}

// The body of one report object, without its braces; indent is the
// indentation of its members.
std::string ReportMembers(const ConversionReport& r, const std::string& in, bool withTicks) {
  std::string o;
  // Writes one member on a line of its own. JSON allows no comma after the last member, so exactly
  // one call, the final one, must pass last; a member added after "removed" has to take that over.
  auto member = [&](const std::string& name, const std::string& value, bool last = false) {
    o += in + JsonQuote(name) + ": " + value + (last ? "\n" : ",\n");
  };
  std::string len = "{";
  // Without ticks the member is left out altogether rather than written as 0, which would read as
  // a real length.
  auto side = [&](int32_t ticks, double seconds) {
    return withTicks ? "{\"ticks\": " + Num(ticks) + ", \"seconds\": " + Real(seconds) + "}"
                     : "{\"seconds\": " + Real(seconds) + "}";
  };
  member("length", "{\"before\": " + side(r.lengthInTicks, r.lengthInSeconds) +
                       ", \"after\": " + side(r.lengthOutTicks, r.lengthOutSeconds) + "}");
  std::string channels = "[";
  bool first = true;
  for (int c = 0; c < 16; ++c) {
    const ChannelCounts& ch = r.channels[c];
    if (ch.events == 0) continue;
    channels += std::string(first ? "\n" : ",\n") + in + "  {\"channel\": " + Num(c + 1) +
                ", \"events\": " + Num(ch.events) + ", \"notesIn\": " + Num(ch.notesIn) +
                ", \"notesKept\": " + Num(ch.notesKept) +
                ", \"leftOut\": " + (ch.leftOut ? "true" : "false") + "}";
    // Cleared only when a channel was written, since skipped channels must not bring a comma. It
    // also picks the closing: an empty array stays "[]" on one line.
    first = false;
  }
  channels += first ? "]" : "\n" + in + "]";
  member("channels", channels);
  // The members of a section: those before and those of its rows.
  auto counts = [&](Section section, std::string members) {
    // members arrives with its brace open. A length above 1 means that something already follows
    // the brace, so a comma is due: Notes comes with "in" and "kept" and needs one at once, Volume
    // and Removed come as a bare "{" and do not.
    for (const CountRow& c : kCountRows) {
      if (c.section != section) continue;
      members += std::string(members.size() > 1 ? ", " : "") + JsonQuote(c.json) + ": ";
      if (c.reason != Reason::Meta) {
        members += Num(r.Count(c.reason));
        continue;
      }
      // The meta count is an object where the other reasons are plain numbers. Its types are keys
      // of two hex digits, such as "05", and those never met are left out, so byType may be "{}".
      std::string byType = "{";
      for (int t = 0; t < 128; ++t) {
        if (r.metaDropped[t] == 0) continue;
        byType += std::string(byType.size() > 1 ? ", " : "") + JsonQuote(Format("%02X", t)) + ": " +
                  Num(r.metaDropped[t]);
      }
      // The two braces close byType and the meta object; the one for the section itself is added
      // on return.
      members += "{\"total\": " + Num(r.Metas()) + ", \"byType\": " + byType + "}}";
    }
    return members + "}";
  };
  member("notes",
         counts(Section::Notes, "{\"in\": " + Num(NotesIn(r)) + ", \"kept\": " + Num(NotesKept(r))));
  member("velocity", "{\"before\": " + VelocityJson(r.velocityIn) +
                         ", \"after\": " + VelocityJson(r.velocityOut) + "}");
  member("volume", counts(Section::Volume, "{"));
  member("keysAtOnce",
         "{\"before\": " + Num(r.maxSoundingIn) + ", \"after\": " + Num(r.maxSoundingOut) + "}");
  member("removed", counts(Section::Removed, "{"), true);
  return o;
}

std::string SettingsJson(const Settings& s) {
  // The times, the initial volume and the output channel are read from the snapshot of the
  // parameters; the channel switches, pan and superpose come straight from the settings.
  ConversionParams p = TakeSnapshot(s);
  std::string left = "[";
  for (int c = 0; c < 16; ++c) {
    // A switch of 0 means left out. The list counts from 1, so index 9 gives 10, and is "[]" when
    // every channel is on.
    if (s.ChgSetCH[c] == 0) left += (left.size() > 1 ? ", " : "") + Num(c + 1);
  }
  left += "]";
  return "{\"sameWindowMs\": " + Num(p.sameWindowMs) + ", \"earlyOffMs\": " + Num(p.earlyOffMs) +
         ", \"maxNoteMs\": " + Num(p.maxNoteMs) + ", \"endTimeMs\": " + Num(p.endTimeMs) +
         ", \"initialVolume\": " + Num(p.initialVolume) +
         ", \"outputChannel\": " + Num(p.outputChannel + 1) + ", \"channelsLeftOut\": " + left +
         ", \"pan\": " + (s.CH_BPH ? "true" : "false") +
         ", \"superpose\": " + (s.CH_MUL ? "true" : "false") + "}";
}

std::string FileJson(const FileReport& f, const std::string& in) {
  std::string o = "{\n";
  o += in + "  " + JsonNameMember("input", f.input) + ",\n";
  o += in + "  " + JsonNameMember("output", f.output) + ",\n";
  // For a file that was not converted this is the last member, so it takes no comma, and the
  // report, which holds nothing of use, is not written.
  o += in + "  \"converted\": " + (f.converted ? "true" : "false") + (f.converted ? ",\n" : "\n");
  if (f.converted) {
    o += in + "  \"division\": " + Num(f.report.division) + ",\n";
    o += ReportMembers(f.report, in + "  ", true);
  }
  // The text must end in a line break, the indentation and the brace: ReportJson counts back from
  // there.
  return o + in + "}";
}

}  // namespace

// Counts the notes of left-out channels too, so it can be above 0 while NotesKept gives 0.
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

std::string NoNotesWarning(const ConversionReport& report) {
  // An empty result means there is nothing to warn of; one kept note on any channel is enough.
  if (NotesKept(report) > 0) return std::string();
  // Why the song came out silent: no notes at all, or only on channels
  // that are left out (a drums-only song with channel 10 off).
  std::string channels;
  for (int c = 0; c < 16; ++c) {
    // Only channels that had notes and were left out are named, counted from 1: a song with notes
    // on index 9 alone, switched off, gives "10". If no channel qualifies, the plain warning
    // without a list is used.
    if (report.channels[c].notesIn > 0 && report.channels[c].leftOut) {
      channels += (channels.empty() ? "" : ", ") + std::to_string(c + 1);
    }
  }
  return channels.empty() ? Say(MsgId::WarnNoNotes)
                          : Say(MsgId::WarnNotesLeftOut, channels.c_str());
}

std::string ReportText(const FileReport& f) {
  // The heading still names both paths, so in a batch the failed file can be found among the
  // others.
  if (!f.converted) return Heading(f) + "  " + Text(MsgId::ReportNotConverted) + "\n";
  return Heading(f) + Table(f.report, true);
}

std::string BatchReportText(const std::vector<FileReport>& files) {
  std::string out;
  size_t converted = 0;
  for (const FileReport& f : files) {
    // The added break leaves an empty line between one file's report and whatever follows.
    out += ReportText(f) + "\n";
    if (f.converted) ++converted;
  }
  // Converted files against all files: three files with one failure show 2/3. The table below it
  // sums only those two.
  out += Format("%s (%zu/%zu %s)\n", Text(MsgId::ReportTotal), converted, files.size(), Text(MsgId::ReportFiles));
  return out + Table(Total(files), false);
}

std::string ReportJson(const FileReport& f, const Settings& settings) {
  // Called without indentation, FileJson ends in a line break and a brace, two characters, so
  // size() - 2 is the place just after the last member. That holds for an unconverted file too,
  // where the settings follow "converted".
  std::string o = FileJson(f, "");
  // The settings go in front of the closing brace.
  o.insert(o.size() - 2, ",\n  \"settings\": " + SettingsJson(settings));
  return o + "\n";
}

// The settings are written once for the whole batch, not with each file, and the total has lengths
// in seconds only.
std::string BatchReportJson(const std::vector<FileReport>& files, const Settings& settings) {
  std::string o = "{\n  \"settings\": " + SettingsJson(settings) + ",\n  \"files\": [";
  for (size_t i = 0; i < files.size(); ++i) {
    o += std::string(i ? ",\n    " : "\n    ") + FileJson(files[i], "    ");
  }
  // With no files the bracket closes at once, as "[]"; otherwise it goes on a line of its own
  // under the last file.
  o += files.empty() ? "],\n" : "\n  ],\n";
  size_t converted = 0;
  for (const FileReport& f : files) converted += f.converted ? 1 : 0;
  o += "  \"total\": {\n    \"files\": " + Num(static_cast<int64_t>(files.size())) +
       ",\n    \"converted\": " + Num(static_cast<int64_t>(converted)) + ",\n";
  // Its last member ends in a line break without a comma, so the closing braces can follow
  // directly.
  o += ReportMembers(Total(files), "    ", false);
  return o + "  }\n}\n";
}

bool CheckReportPath(const ReportOptions& options, const std::vector<std::string>& paths,
                     std::string& error) {
  if (options.jsonPath.empty()) return true;
  // SameFileRefusal gives the reason for refusing, or an empty text when the report's path is none
  // of the given paths. EmitReports calls this again with the inputs and outputs of the finished
  // files.
  error = SameFileRefusal("--report-json", options.jsonPath, paths);
  return error.empty();
}

bool EmitReports(const ReportOptions& options, const std::vector<FileReport>& files,
                 const Settings& settings, bool batch, UserPrompt& prompt) {
  // Nothing was handled, so no report is written and an existing report file stays untouched.
  if (files.empty()) return true;
  if (options.text) {
    // Outside a batch only the first file is reported, even if the list holds more.
    std::string text = batch ? BatchReportText(files) : ReportText(files[0]);
    if (options.textOnStderr) {
      PrintErr(text);
    } else {
      PrintOut(text);
    }
  }
  std::string json;
  if (options.json || !options.jsonPath.empty()) {
    // Built once, so that standard output and a file get the same text when both were asked for.
    json = batch ? BatchReportJson(files, settings) : ReportJson(files[0], settings);
  }
  // Asking for JSON on standard output both ways still prints it once.
  if (options.json || options.jsonPath == "-") PrintOut(json);
  // Brings a failed write to light now, since printed text may still sit in the buffer. The
  // failure is kept by NoteStandardOutput and does not change the result here.
  FlushOut();
  if (options.jsonPath.empty() || options.jsonPath == "-") return true;
  // A pipe or a terminal named as a file of the process's own (/dev/stdout)
  // takes the report as "-" does.
  const int stream = OwnStream(options.jsonPath);
  if (stream >= 0) {
    int error = 0;
    if (WriteStream(stream, reinterpret_cast<const uint8_t*>(json.data()), json.size(), error)) {
      return true;
    }
    // A reader that went away is no fault to report, so only the result tells of it.
    if (stream == 1 && StandardOutputReaderLeft()) return false;
    SayError(Msg(MsgId::CannotWrite, options.jsonPath, error));
    return false;
  }
  // The batch's outputs are known only now: the report never goes over one.
  std::vector<std::string> paths;
  for (const FileReport& f : files) {
    paths.push_back(f.input);
    paths.push_back(f.output);
  }
  std::string error;
  // Checked before the prompt can ask: even --yes must not let the report replace a song that was
  // just read or written.
  if (!CheckReportPath(options, paths, error)) {
    SayLine(error);
    return false;
  }
  // A report kept as it was (--no) is no failure; one that failed is said.
  return WriteAskedFile(options.jsonPath, json, prompt) != Written::Failed;
}

}  // namespace quilmo
