// The whole conversion of an input buffer, under settings that may hold any
// 32-bit value, not only what the dialogs allow.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/engine.h"
#include "engine/report.h"
#include "fuzz/fuzz_cases.h"
#include "fuzz/strict_json.h"
#include "report/report.h"
#include "settings/settings_table.h"
#include "text/valid_text.h"
#include "tests/validity/smf_validity.h"

namespace quilmo::fuzz {
namespace {

// Every setting a conversion reads: the rows of the conversion table, then
// those of the volume table, in override index order. All of them hold an
// int32_t (checks and numbers; neither table has a text row).
const std::vector<const SettingRow*>& ConversionRows() {
  static const std::vector<const SettingRow*> rows = [] {
    std::vector<const SettingRow*> all;
    for (SettingsTable table : {ConversionTable, VolumeTable}) {
      for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) all.push_back(row);
    }
    return all;
  }();
  return rows;
}

const SettingRow& OverriddenRow(uint8_t index) {
  const std::vector<const SettingRow*>& rows = ConversionRows();
  return *rows[index % rows.size()];
}

uint32_t Be(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// The status the header and the chunk framing call for, read from the
// format rules the job follows.
ConvertStatus ExpectedStatus(const uint8_t* d, size_t size) {
  if (size < 14 || std::memcmp(d, "MThd", 4) != 0 || d[4] != 0) return ConvertStatus::BadHeader;
  uint32_t tracks = Be(d + 10, 2);
  if (tracks > 64) return ConvertStatus::TooManyTracks;
  size_t pos = 14;
  for (uint32_t i = 0; i < tracks; ++i) {
    if (size - pos < 8 || std::memcmp(d + pos, "MTrk", 4) != 0) return ConvertStatus::BadChunk;
    uint32_t length = Be(d + pos + 4, 4);
    pos += 8;
    if (length > size - pos) return ConvertStatus::Truncated;
    pos += length;
  }
  return ConvertStatus::Ok;
}

// Calls each(status, first data byte's offset) for every channel event of an
// output the validity check has passed (every status byte written, metas
// the only other events).
template <class Each>
void ForEachChannelEvent(const std::vector<uint8_t>& f, Each each) {
  size_t pos = 25;
  while (pos < f.size()) {
    while (f[pos] & 0x80) ++pos;  // the delta
    ++pos;
    uint8_t status = f[pos++];
    if (status == 0xFF) {
      ++pos;
      uint32_t length = 0;
      do {
        length = (length << 7) | (f[pos] & 0x7Fu);
      } while (f[pos++] & 0x80);
      pos += length;
      continue;
    }
    uint8_t kind = status & 0xF0;
    if (!each(kind, pos)) return;
    pos += kind == 0xC0 || kind == 0xD0 ? 1 : 2;
  }
}

// After the clean-up pass no key is struck while it sounds or released
// while it is silent: per key, note-ons (of any velocity) and note-offs
// alternate, a note-on first.
std::string NotesAlternate(const std::vector<uint8_t>& f) {
  bool sounding[128] = {};
  std::string fault;
  ForEachChannelEvent(f, [&](uint8_t kind, size_t pos) {
    if (kind != 0x80 && kind != 0x90) return true;
    uint8_t key = f[pos];
    if ((kind == 0x90) == sounding[key]) {
      fault =
          std::string(kind == 0x90 ? "a strike of a sounding key" : "a release of a silent key") +
          " at offset " + std::to_string(pos - 1);
      return false;
    }
    sounding[key] = kind == 0x90;
    return true;
  });
  return fault;
}

int64_t NoteOns(const std::vector<uint8_t>& f) {
  int64_t n = 0;
  ForEachChannelEvent(f, [&](uint8_t kind, size_t) {
    if (kind == 0x90) ++n;
    return true;
  });
  return n;
}

bool SameCounts(const ConversionReport& a, const ConversionReport& b) {
  return std::memcmp(a.counts, b.counts, sizeof a.counts) == 0 &&
         std::memcmp(a.metaDropped, b.metaDropped, sizeof a.metaDropped) == 0 &&
         a.eventsIn == b.eventsIn && a.velocityOut.count == b.velocityOut.count &&
         a.notesIn.size() == b.notesIn.size() && a.notesOut.size() == b.notesOut.size() &&
         a.marks.size() == b.marks.size();
}

}  // namespace

std::string ConvertSettingName(uint8_t index) {
  const SettingRow& row = OverriddenRow(index);
  return std::string(row.section) + "." + row.key;
}

const uint8_t* DecodeConvertInput(const uint8_t* data, size_t size, Settings& settings,
                                  size_t& fileSize) {
  SetDefaults(settings);
  ForceStartupValues(settings);
  size_t pos = 0;
  if (size > 0) {
    size_t count = data[pos++];
    for (size_t i = 0; i < count && size - pos >= 5; ++i, pos += 5) {
      uint32_t v = uint32_t{data[pos + 1]} | uint32_t{data[pos + 2]} << 8 |
                   uint32_t{data[pos + 3]} << 16 | uint32_t{data[pos + 4]} << 24;
      IntegerOf(settings, OverriddenRow(data[pos])) = static_cast<int32_t>(v);
    }
  }
  fileSize = size - pos;
  return data + pos;
}

std::string ConvertCase(const uint8_t* data, size_t size) {
  Settings settings;
  size_t fileSize = 0;
  const uint8_t* file = DecodeConvertInput(data, size, settings, fileSize);

  ConversionState state;
  std::vector<uint8_t> out;
  ConvertStatus status = ConvertBuffer(state, settings, file, fileSize, out);
  ConvertStatus expected = ExpectedStatus(file, fileSize);
  if (status != expected) {
    return std::string("status ") + ConvertStatusName(status) + ", the framing calls for " +
           ConvertStatusName(expected);
  }
  if (status != ConvertStatus::Ok && status != ConvertStatus::Truncated) {
    return out.empty() ? "" : "a failed job left output bytes";
  }
  if (out.empty()) return "a finished job left no output";

  validity::Expected e;
  e.division = static_cast<int32_t>(Be(file + 12, 2));
  e.channel = static_cast<int>((static_cast<uint32_t>(settings.Dif_ch) - 1u) & 0xFu);
  std::string fault = validity::CheckOutput(out.data(), out.size(), e);
  if (!fault.empty()) return "invalid output: " + fault;
  fault = NotesAlternate(out);
  if (!fault.empty()) return fault;

  // The records serve every job in turn: a second job on them, straight
  // after the first, must not see anything the first one left.
  std::vector<uint8_t> again;
  ConvertBuffer(state, settings, file, fileSize, again);
  if (again != out) return "a second job on the same records gave other bytes";
  return "";
}

std::string ReportCase(const uint8_t* data, size_t size) {
  Settings settings;
  size_t fileSize = 0;
  const uint8_t* file = DecodeConvertInput(data, size, settings, fileSize);

  ConversionState plain;
  std::vector<uint8_t> want;
  ConvertStatus status = ConvertBuffer(plain, settings, file, fileSize, want);

  ConversionReport report;
  report.keepNotes = true;
  ConversionState counted;
  counted.report = &report;
  std::vector<uint8_t> got;
  ConvertStatus counting = ConvertBuffer(counted, settings, file, fileSize, got);
  if (counting != status) {
    return std::string("with the report the status is ") + ConvertStatusName(counting) +
           ", without it " + ConvertStatusName(status);
  }
  if (got != want) return "the report changed the output";
  if (status != ConvertStatus::Ok && status != ConvertStatus::Truncated) return "";

  // The counts agree with the output and with each other.
  for (int64_t c : report.counts) {
    if (c < 0) return "a negative count";
  }
  int64_t metas = 0;
  for (int64_t m : report.metaDropped) metas += m;
  if (metas != report.Metas()) return "the meta events by type do not add up to their total";
  if (report.velocityOut.count != NoteOns(got)) {
    return "the report's note-ons out are not the output's note-ons";
  }
  if (static_cast<int64_t>(report.notesOut.size()) != report.velocityOut.count) {
    return "the notes out of the roll are not the note-ons out";
  }
  int64_t in = 0;
  int64_t kept = 0;
  for (const ChannelCounts& c : report.channels) {
    in += c.notesIn;
    kept += c.notesKept;
  }
  if (static_cast<int64_t>(report.notesIn.size()) != in) return "the notes in of the roll";
  if (kept > report.velocityOut.count) return "more notes kept than note-ons out";

  // The report's texts from these counts, in memory: the JSON read back by
  // a strict parser, the tables as whole lines of clean text.
  const FileReport named{"in.mid", "out.fem", true, report};
  std::string fault = StrictJson::Check(ReportJson(named, settings));
  if (!fault.empty()) return "report JSON: " + fault;
  fault = StrictJson::Check(BatchReportJson({named, FileReport{}, named}, settings));
  if (!fault.empty()) return "batch report JSON: " + fault;
  for (const std::string& table : {ReportText(named), BatchReportText({named, named})}) {
    if (table.empty() || table.back() != '\n' || !IsCleanUtf8(table.data(), table.size())) {
      return "report table: not whole lines of clean UTF-8";
    }
  }

  // The records serve every job in turn, the report too.
  ConversionReport first = report;
  ConvertBuffer(counted, settings, file, fileSize, got);
  if (got != want || !SameCounts(first, report)) {
    return "a second job with the report on the same records counted otherwise";
  }
  return "";
}

}  // namespace quilmo::fuzz
