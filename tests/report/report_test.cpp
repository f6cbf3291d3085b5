// The report's table and JSON from counts built here, against documents
// written out by hand: one file, a file that was not converted, a batch and
// its total, a name that is no text.
#include "report/report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "settings/settings_vars.h"

namespace quilmo {
namespace {

// Overwrites the figure kept under this reason instead of adding to it, so a second call for the
// same reason replaces the first. The enum's value is the index into counts.
void Count(ConversionReport& r, Reason reason, int64_t n) {
  r.counts[static_cast<size_t>(reason)] = n;
}

// A small song's counts: channel 1 converted, channel 10 left out.
ConversionReport Counts() {
  ConversionReport r;
  r.division = 96;
  r.eventsIn = 16;
  // Channels are indexed from zero, so index 0 is channel 1 and index 9 is channel 10. The fields
  // are events, notes in, notes kept and left out; the events, 10 and 6, make up the 16 of
  // eventsIn.
  r.channels[0] = {10, 4, 3, false};
  r.channels[9] = {6, 3, 0, true};
  // Channel 1 loses one of its 4 notes to folding, which leaves the 3 kept.
  Count(r, Reason::Folded, 1);
  Count(r, Reason::EarlyOff, 2);
  Count(r, Reason::VolumeKept, 1);
  Count(r, Reason::VolumeUnchanged, 2);
  Count(r, Reason::Program, 1);
  Count(r, Reason::Meta, 3);
  // The same 6 as channel 10's events, since the whole channel is left out.
  Count(r, Reason::LeftOutChannel, 6);
  // The counts by type are set apart from the Meta total, so a change here must keep the two in
  // step: 1 + 2 = 3.
  r.metaDropped[0x03] = 1;
  r.metaDropped[0x2F] = 2;
  // Channel 1's notes only: 284 / 4 gives a mean of 71. The second list lacks the 100, so it gives
  // 184 / 3, written as 61.3333 in the JSON and 61.3 in the table.
  for (int v : {40, 100, 64, 80}) r.velocityIn.Add(v);
  for (int v : {40, 64, 80}) r.velocityOut.Add(v);
  r.maxSoundingIn = 2;
  r.maxSoundingOut = 1;
  r.lengthInTicks = 1920;
  r.lengthOutTicks = 1900;
  // Both values are exact in binary, so the batch total can be compared as the plain texts 5 and
  // 4.5.
  r.lengthInSeconds = 2.5;
  r.lengthOutSeconds = 2.25;
  return r;
}

// The defaults with channel 10 left out.
Settings Defaults() {
  Settings s;
  SetDefaults(s);
  // Set after SetDefaults, so that the defaults do not overwrite it. Index 9 is channel 10, which
  // the settings' JSON lists as [10].
  s.ChgSetCH[9] = 0;
  return s;
}

// The members that a converted file has after its division. The text starts with its own indent
// and ends without comma or newline, so one file can append the settings and a batch can indent it
// further. Reasons with a count of 0 are still written, while channels without events are not
// listed.
const char* const kMembers =
    "  \"length\": {\"before\": {\"ticks\": 1920, \"seconds\": 2.5}, \"after\": {\"ticks\": 1900, "
    "\"seconds\": 2.25}},\n"
    "  \"channels\": [\n"
    "    {\"channel\": 1, \"events\": 10, \"notesIn\": 4, \"notesKept\": 3, \"leftOut\": false},\n"
    "    {\"channel\": 10, \"events\": 6, \"notesIn\": 3, \"notesKept\": 0, \"leftOut\": true}\n"
    "  ],\n"
    "  \"notes\": {\"in\": 7, \"kept\": 3, \"folded\": 1, \"closeRestrikes\": 0, \"earlyOffs\": 2, "
    "\"earlyOffsRemoved\": 0, \"cut\": 0, \"releasesDropped\": 0, \"cleanUpReleasesDropped\": 0, "
    "\"cleanUpStrikesDropped\": 0},\n"
    "  \"velocity\": {\"before\": {\"count\": 4, \"min\": 40, \"mean\": 71, \"max\": 100}, "
    "\"after\": {\"count\": 3, \"min\": 40, \"mean\": 61.3333, \"max\": 80}},\n"
    "  \"volume\": {\"kept\": 1, \"dropped\": 2},\n"
    "  \"keysAtOnce\": {\"before\": 2, \"after\": 1},\n"
    "  \"removed\": {\"program\": 1, \"pitchBend\": 0, \"pressure\": 0, \"pan\": 0, "
    "\"controllers\": 0, \"sysex\": 0, \"otherSystem\": 0, \"meta\": {\"total\": 3, \"byType\": "
    "{\"03\": 1, \"2F\": 2}}, \"leftOutChannels\": 6, \"broken\": 0}";

// Kept on one line without a trailing comma or newline, so the same text fits at the end of a
// single report and at the start of a batch, with no change of indent.
const char* const kSettings =
    "{\"sameWindowMs\": 30, \"earlyOffMs\": 30, \"maxNoteMs\": 4000, \"endTimeMs\": 0, "
    "\"initialVolume\": 127, \"outputChannel\": 1, \"channelsLeftOut\": [10], \"pan\": true, "
    "\"superpose\": true}";

TEST(ReportJson, OneFileHoldsItsCountsAndTheSettingsLast) {
  const FileReport file{"a.mid", "a.fem", true, Counts()};
  EXPECT_EQ(ReportJson(file, Defaults()),
            std::string("{\n"
                        "  \"input\": \"a.mid\",\n"
                        "  \"output\": \"a.fem\",\n"
                        "  \"converted\": true,\n"
                        "  \"division\": 96,\n") +
                kMembers + ",\n  \"settings\": " + kSettings + "\n}\n");
  // A lone E9 byte is not valid UTF-8, so the name is written with U+FFFD in its place and
  // inputBytes adds the original bytes in hex. "a.mid" above gets no such member. A file that was
  // not converted has no division or counts, but still ends with the settings.
  const FileReport failed{"caf\xE9.mid", "b.fem", false, {}};
  EXPECT_EQ(ReportJson(failed, Defaults()),
            std::string("{\n"
                        "  \"input\": \"caf\\ufffd.mid\", \"inputBytes\": \"636166E92E6D6964\",\n"
                        "  \"output\": \"b.fem\",\n"
                        "  \"converted\": false,\n"
                        "  \"settings\": ") +
                kSettings + "\n}\n");
}

// Each member of a report one level deeper.
std::string Deeper(const std::string& text, const std::string& by) {
  // The indent goes in front of the text and after each newline, so a text ending in a newline
  // would gain a stray indent at its end. With four spaces, a member indented by 2 lands at 6, as
  // the files of a batch need.
  std::string out = by;
  for (char c : text) {
    out += c;
    if (c == '\n') out += by;
  }
  return out;
}

TEST(ReportJson, ABatchListsItsFilesAndTotalsTheConvertedOnes) {
  const FileReport file{"a.mid", "a.fem", true, Counts()};
  const FileReport failed{"b.mid", "b.fem", false, {}};
  // Stops just inside the third file's entry. The start and the end of the document are compared
  // separately, and the rest of that repeated entry is not looked at.
  const std::string expected =
      std::string("{\n  \"settings\": ") + kSettings +
      ",\n"
      "  \"files\": [\n"
      "    {\n"
      "      \"input\": \"a.mid\",\n"
      "      \"output\": \"a.fem\",\n"
      "      \"converted\": true,\n"
      "      \"division\": 96,\n" +
      Deeper(kMembers, "    ") +
      "\n"
      "    },\n"
      "    {\n"
      "      \"input\": \"b.mid\",\n"
      "      \"output\": \"b.fem\",\n"
      "      \"converted\": false\n"
      "    },\n"
      "    {\n"
      "      \"input\": \"a.mid\",\n";
  // The same file goes in twice around a failed one, so sums double: channel 1 has 20 events and
  // the velocity count is 8. The minimum, mean and maximum stay as they were, and so does
  // keysAtOnce, which is not a sum.
  const std::string got = BatchReportJson({file, failed, file}, Defaults());
  ASSERT_EQ(got.substr(0, expected.size()), expected);
  // The total counts no ticks (its files may count them otherwise) and sums
  // the two converted files.
  const std::string tail =
      "  \"total\": {\n"
      "    \"files\": 3,\n"
      "    \"converted\": 2,\n"
      "    \"length\": {\"before\": {\"seconds\": 5}, \"after\": {\"seconds\": 4.5}},\n"
      "    \"channels\": [\n"
      "      {\"channel\": 1, \"events\": 20, \"notesIn\": 8, \"notesKept\": 6, \"leftOut\": false},\n"
      "      {\"channel\": 10, \"events\": 12, \"notesIn\": 6, \"notesKept\": 0, \"leftOut\": true}\n"
      "    ],\n"
      "    \"notes\": {\"in\": 14, \"kept\": 6, \"folded\": 2, \"closeRestrikes\": 0, \"earlyOffs\": 4, "
      "\"earlyOffsRemoved\": 0, \"cut\": 0, \"releasesDropped\": 0, \"cleanUpReleasesDropped\": 0, "
      "\"cleanUpStrikesDropped\": 0},\n"
      "    \"velocity\": {\"before\": {\"count\": 8, \"min\": 40, \"mean\": 71, \"max\": 100}, "
      "\"after\": {\"count\": 6, \"min\": 40, \"mean\": 61.3333, \"max\": 80}},\n"
      "    \"volume\": {\"kept\": 2, \"dropped\": 4},\n"
      "    \"keysAtOnce\": {\"before\": 2, \"after\": 1},\n"
      "    \"removed\": {\"program\": 2, \"pitchBend\": 0, \"pressure\": 0, \"pan\": 0, "
      "\"controllers\": 0, \"sysex\": 0, \"otherSystem\": 0, \"meta\": {\"total\": 6, \"byType\": "
      "{\"03\": 2, \"2F\": 4}}, \"leftOutChannels\": 12, \"broken\": 0}\n"
      "  }\n"
      "}\n";
  // Without this check a shorter document would make the unsigned subtraction below wrap, and
  // substr would throw instead of the test failing plainly.
  ASSERT_GE(got.size(), tail.size());
  EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
  // A batch of no files still gets a full total. Counts and seconds are 0, but minimum, mean and
  // maximum are null, because no velocity was seen.
  EXPECT_EQ(BatchReportJson({}, Defaults()),
            std::string("{\n  \"settings\": ") + kSettings +
                ",\n  \"files\": [],\n  \"total\": {\n    \"files\": 0,\n    \"converted\": 0,\n"
                "    \"length\": {\"before\": {\"seconds\": 0}, \"after\": {\"seconds\": 0}},\n"
                "    \"channels\": [],\n"
                "    \"notes\": {\"in\": 0, \"kept\": 0, \"folded\": 0, \"closeRestrikes\": 0, "
                "\"earlyOffs\": 0, \"earlyOffsRemoved\": 0, \"cut\": 0, \"releasesDropped\": 0, "
                "\"cleanUpReleasesDropped\": 0, \"cleanUpStrikesDropped\": 0},\n"
                "    \"velocity\": {\"before\": {\"count\": 0, \"min\": null, \"mean\": null, "
                "\"max\": null}, \"after\": {\"count\": 0, \"min\": null, \"mean\": null, \"max\": "
                "null}},\n"
                "    \"volume\": {\"kept\": 0, \"dropped\": 0},\n"
                "    \"keysAtOnce\": {\"before\": 0, \"after\": 0},\n"
                "    \"removed\": {\"program\": 0, \"pitchBend\": 0, \"pressure\": 0, \"pan\": 0, "
                "\"controllers\": 0, \"sysex\": 0, \"otherSystem\": 0, \"meta\": {\"total\": 0, "
                "\"byType\": {}}, \"leftOutChannels\": 0, \"broken\": 0}\n"
                "  }\n}\n");
}

TEST(ReportCounts, NotesAndTheWarningOfASilentOutput) {
  ConversionReport r = Counts();
  // Notes in are summed over both channels, the left-out one included: 4 + 3.
  EXPECT_EQ(NotesIn(r), 7);
  EXPECT_EQ(NotesKept(r), 3);
  EXPECT_EQ(NoNotesWarning(r), "");
  // With nothing kept, the warning has to name channel 10, which had notes and was left out. Only
  // the number is looked for, so the test does not depend on the wording or language.
  r.channels[0].notesKept = 0;
  EXPECT_NE(NoNotesWarning(r).find("10"), std::string::npos) << NoNotesWarning(r);
  // Channel 10 still has 3 notes in but no longer counts as left out, so a warning remains that
  // names no channel.
  r.channels[9].leftOut = false;
  const std::string none = NoNotesWarning(r);
  EXPECT_FALSE(none.empty());
  EXPECT_EQ(none.find("10"), std::string::npos) << none;
}

#ifndef _WIN32
// The table in English (the Windows build speaks Japanese only).
const bool kEnglish = ::setenv("LC_ALL", "C", 1) == 0;

// Held apart from the rest of the table because a batch's total has no line for ticks.
const char* const kTicks = "  length (ticks)                        1920              1900\n";
// Shared by the one-file table and the batch total, so it starts after the ticks and contains
// nothing that names a file.
const char* const kTable =
    "  length (seconds)                      2.500             2.250\n"
    "  notes                                 7                 3\n"
    "  velocity min/mean/max                 40 / 71.0 / 100   40 / 61.3 / 80\n"
    "  most keys at once                     2                 1\n"
    "  volume changes (CC7)                  1 kept, 2 dropped\n"
    "\n"
    "  channel     events      notes in      notes kept\n"
    "  1           10          4             3\n"
    "  10          6           3             - (left out)\n"
    "\n"
    "  note rules\n"
    "    re-strikes folded                   1\n"
    "    close re-strikes                    0\n"
    "    early note-offs written             2\n"
    "      removed again by the clean-up     0\n"
    "    notes cut at the maximum length     0\n"
    "    note-offs that closed nothing       0\n"
    "    note-offs dropped by the clean-up   0\n"
    "    note-ons dropped by the clean-up    0\n"
    "\n"
    "  removed\n"
    "    program changes                     1\n"
    "    pitch bend                          0\n"
    "    pressure                            0\n"
    "    pan (CC10)                          0\n"
    "    other controllers                   0\n"
    "    system exclusive                    0\n"
    "    other system messages               0\n"
    "    meta events                         3\n"
    "      FF 03 track name                  1\n"
    "      FF 2F end of track                2\n"
    "    events of channels left out         6\n"
    "    broken events                       0\n";
// Blank over the labels, so that the two headings stand above the columns of values.
const char* const kColumns = "                                        before            after\n";

// One file's table; a batch's, its files, the one not converted among
// them, and a total without ticks.
TEST(ReportText, TheTableOfOneFileAndOfABatch) {
  // The variable is set while this file's constants are initialised, before any test runs. If that
  // failed, the comparison with English text would mean nothing, so the test stops here.
  ASSERT_TRUE(kEnglish);
  const FileReport file{"a.mid", "a.fem", true, Counts()};
  const std::string one = std::string("Conversion report: a.mid -> a.fem\n") + kColumns + kTicks + kTable;
  EXPECT_EQ(ReportText(file), one);
  const FileReport failed{"b.mid", "b.fem", false, {}};
  // Only one of the two files was converted, so the total repeats its figures and kTable can be
  // used again, this time without kTicks.
  EXPECT_EQ(BatchReportText({file, failed}),
            one + "\nConversion report: b.mid -> b.fem\n  not converted\n\nTotal (1/2 files)\n" +
                kColumns + kTable);
}
#endif

// What is said of a song's header and of an output without notes, from the
// conversion's own facts, in the words of the catalogue (either language).
TEST(ReportWarnings, HeaderAndSilentOutput) {
  // A division with its top bit set is SMPTE time: in 0xE728 the high byte is -25, for 25 frames a
  // second, and the low byte is 40 ticks a frame. 96 is plain ticks a quarter note.
  struct HeaderCase {
    SongHeader header;
    std::vector<std::string> lines;
  } headers[] = {
      {{true, true, 1, 2, 96}, {}},
      {{true, true, 2, 2, 96}, {Say(MsgId::WarnFormat2)}},
      {{true, true, 1, 2, 0xE728}, {Say(MsgId::WarnSmpte)}},
      {{true, true, 2, 2, 0xE728}, {Say(MsgId::WarnFormat2), Say(MsgId::WarnSmpte)}},
      {{false, false, 2, 0, 0xE728}, {}},  // no song: its own message says so
  };
  for (const HeaderCase& c : headers) {
    // Comparing whole vectors also fixes the order: with both faults in a header, the format's
    // line comes before the SMPTE one.
    EXPECT_EQ(HeaderWarnings(c.header), c.lines) << c.header.format << " " << c.header.division;
  }
  // The third number of written is a mask of left-out channels that had notes, bit 0 standing for
  // channel 1. Bits 0, 9 and 15 therefore give "1, 10, 16". The channels are named only when the
  // first number is 0 and the input is not standard input; otherwise the general line is expected.
  struct SilentCase {
    NotesWritten written;
    bool standardInput;
    std::string line;
  } silent[] = {
      {{0, 0, 0}, false, Say(MsgId::WarnNoNotes)},
      {{0, 0, 1u << 9}, false, Say(MsgId::WarnNotesLeftOut, "10")},
      {{0, 0, (1u << 0) | (1u << 9) | (1u << 15)}, false, Say(MsgId::WarnNotesLeftOut, "1, 10, 16")},
      // Note-ons of velocity 0 only: the notes were written, none sounds.
      {{3, 0, 1u << 9}, false, Say(MsgId::WarnNoNotes)},
      {{0, 0, 1u << 9}, true, Say(MsgId::WarnNoNotes)},
  };
  for (const SilentCase& c : silent) {
    EXPECT_EQ(NoNotesWarning(c.written, c.standardInput), c.line) << c.written.leftOutWithNotes;
  }
}

}  // namespace
}  // namespace quilmo
