/*
 * Builds, at compile time, the constant rows that tie each setting to a byte offset in Settings, a
 * dialog control and a section and key, and moves values through those rows. Small builder
 * functions fill the rows, the rows form four tables, and kAllTables strings the tables together;
 * each walk over a table stops at its End row. Text enters a variable through SetSettingValue and
 * leaves it through FormatSettingValue, both of which reach the variable by IntegerOf or TextOf. A
 * start-up runs SetDefaults before it loads, because a key missing from the file leaves its
 * variable untouched.
 */
#include "settings/settings_table.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/ascii.h"
#include "platform/profile.h"
#include "settings/settings_rc.h"

namespace quilmo {
namespace {

// Channels count from 1 and array elements from 0, so channel 1 gives the array's own offset and
// channel 16 adds 15 * 4 = 60 bytes. n must stay within 1..16: any other number yields an offset
// outside the channels' elements, and nothing here checks it.
constexpr size_t ChgSetCh(int n) {
  return offsetof(Settings, ChgSetCH) + sizeof(int32_t) * static_cast<size_t>(n - 1);
}
constexpr size_t VolSetCh(int n) {
  return offsetof(Settings, VolSetCH) + sizeof(int32_t) * static_cast<size_t>(n - 1);
}
constexpr size_t ChV(int n) {
  return offsetof(Settings, CHV) + sizeof(int32_t) * static_cast<size_t>(n - 1);
}

// The End row: all zero, binding nothing.
constexpr SettingRow kEnd = {};

constexpr SettingRow Row(SettingKind kind, size_t offset, int32_t control, const char* section,
                         const char* key, MsgId label, MsgId what, uint32_t flags) {
  // Starting from an all-zero row leaves initial, min, max and channel at 0 until a builder sets
  // them.
  SettingRow row = {};
  row.kind = kind;
  row.offset = offset;
  row.control = control;
  row.section = section;
  row.key = key;
  // A zeroed pointer would be null; the empty string lets a row without a unit be used as text
  // like the others.
  row.unit = "";
  row.label = label;
  row.what = what;
  row.flags = flags;
  return row;
}

// min and max stay 0 here and mean nothing for a check box. initial has to be 1 or 0, since
// SetDefaults copies it straight into the variable.
constexpr SettingRow CheckRow(size_t offset, int32_t control, const char* section, const char* key,
                              int32_t initial, MsgId label, MsgId what,
                              uint32_t flags = kSettingPlain) {
  SettingRow row = Row(SettingKind::Check, offset, control, section, key, label, what, flags);
  row.initial = initial;
  return row;
}

// min and max are only recorded in the row. SetSettingValue does not clamp to them, so code that
// must refuse a number has to compare it with the row itself.
constexpr SettingRow IntegerRow(size_t offset, int32_t control, const char* section,
                                const char* key, int32_t initial, int32_t min, int32_t max,
                                const char* unit, MsgId label, MsgId what,
                                uint32_t flags = kSettingPlain) {
  SettingRow row = Row(SettingKind::Integer, offset, control, section, key, label, what, flags);
  row.initial = initial;
  row.min = min;
  row.max = max;
  row.unit = unit;
  return row;
}

// Every text is stored under OutSet and starts empty.
constexpr SettingRow TextRow(size_t offset, int32_t control, const char* key, int32_t max,
                             MsgId label, MsgId what, uint32_t flags = kSettingPlain) {
  SettingRow row = Row(SettingKind::Text, offset, control, "OutSet", key, label, what, flags);
  // This limit is carried for the rules and is not what cuts a loaded text: TopName has 5 here,
  // yet SetSettingValue stores up to 15 bytes of it.
  row.max = max;
  return row;
}

// Channel n's rows: its check box in the conversion dialog, its check box
// and percentage in the volume dialog.
constexpr SettingRow Channel(SettingRow row, int n) {
  // The row came in by value, so the number goes into a copy that is returned. SettingLabel,
  // SettingWhat and DialogLabel later put that number into the row's texts.
  row.channel = n;
  return row;
}
constexpr SettingRow ChgSetRow(int n, const char* key, int32_t control) {
  // Channels start switched on. The CH01..CH16 keys occur again under VolSet, so a key alone does
  // not identify a row; the section is needed too.
  return Channel(CheckRow(ChgSetCh(n), control, "ChgSet", key, 1, MsgId::SetLabelChgSetCH,
                          MsgId::SetWhatChgSetCH),
                 n);
}
constexpr SettingRow VolSetRow(int n, const char* key, int32_t control) {
  // Unlike the ChgSet rows with the same keys, these start switched off.
  return Channel(CheckRow(VolSetCh(n), control, "VolSet", key, 0, MsgId::SetLabelVolSetCH,
                          MsgId::SetWhatVolSetCH),
                 n);
}
constexpr SettingRow ChVRow(int n, const char* key, int32_t control) {
  // The control passed here is the percentage edit, not the check box on the same line or its
  // up-down control.
  return Channel(IntegerRow(ChV(n), control, "VolSet", key, 100, 0, 200, "%", MsgId::SetLabelCHV,
                            MsgId::SetWhatCHV),
                 n);
}

// The kept flag makes SetDefaults pass over the three sort rows, so their initial value of 0 is
// not applied there and a chosen order outlasts a return to the defaults.
constexpr uint32_t kSortRow = kSettingSortOrder | kSettingKept;

}  // namespace

// The integer ranges are what the conversion takes whole: it masks Dif_tt,
// Dif_del and Dif_min to 10 bits, Dif_max to 13 and EndTime to 14, so that
// a larger value wraps to a small one; the labels of Dif_vol and Dif_ch
// give theirs, and the volume dialog holds the percentages to 0..200.
constexpr SettingRow OutputTable[] = {
    TextRow(offsetof(Settings, TopName), IDC_TOPNAME, "TopName", 5, MsgId::SetLabelTopName,
            MsgId::SetWhatTopName, kSettingTopName),
    TextRow(offsetof(Settings, SecName), IDC_SECNAME, "SecName", 15, MsgId::SetLabelSecName,
            MsgId::SetWhatSecName, kSettingExtension),
    TextRow(offsetof(Settings, OutDir), IDC_OUTDIR, "OutDir", 15, MsgId::SetLabelOutDir,
            MsgId::SetWhatOutDir),
    CheckRow(offsetof(Settings, SortNul), IDC_SORT_NUL, "OutSet", "SortNul", 0,
             MsgId::SetLabelSortNul, MsgId::SetWhatSortNul, kSortRow),
    CheckRow(offsetof(Settings, SortUp), IDC_SORT_UP, "OutSet", "SortUp", 0, MsgId::SetLabelSortUp,
             MsgId::SetWhatSortUp, kSortRow),
    CheckRow(offsetof(Settings, SortDwn), IDC_SORT_DWN, "OutSet", "SortDwn", 0,
             MsgId::SetLabelSortDwn, MsgId::SetWhatSortDwn, kSortRow),
    kEnd,
};

// EndTime is edited in this dialog but has always been stored under OutSet;
// existing files carry it there.
constexpr SettingRow ConversionTable[] = {
    ChgSetRow(1, "CH01", IDC_CHG_CH01),
    ChgSetRow(2, "CH02", IDC_CHG_CH02),
    ChgSetRow(3, "CH03", IDC_CHG_CH03),
    ChgSetRow(4, "CH04", IDC_CHG_CH04),
    ChgSetRow(5, "CH05", IDC_CHG_CH05),
    ChgSetRow(6, "CH06", IDC_CHG_CH06),
    ChgSetRow(7, "CH07", IDC_CHG_CH07),
    ChgSetRow(8, "CH08", IDC_CHG_CH08),
    ChgSetRow(9, "CH09", IDC_CHG_CH09),
    ChgSetRow(10, "CH10", IDC_CHG_CH10),
    ChgSetRow(11, "CH11", IDC_CHG_CH11),
    ChgSetRow(12, "CH12", IDC_CHG_CH12),
    ChgSetRow(13, "CH13", IDC_CHG_CH13),
    ChgSetRow(14, "CH14", IDC_CHG_CH14),
    ChgSetRow(15, "CH15", IDC_CHG_CH15),
    ChgSetRow(16, "CH16", IDC_CHG_CH16),
    CheckRow(offsetof(Settings, EndT_F), IDC_ENDT_F, "ChgSet", "EndT_F", 0, MsgId::SetLabelEndT_F,
             MsgId::SetWhatEndT_F),
    IntegerRow(offsetof(Settings, Dif_tt), IDC_DIF_TT, "ChgSet", "Dif_tt", 30, 0, 1023, "ms",
               MsgId::SetLabelDif_tt, MsgId::SetWhatDif_tt),
    IntegerRow(offsetof(Settings, Dif_del), IDC_DIF_DEL, "ChgSet", "Dif_del", 30, 0, 1023, "ms",
               MsgId::SetLabelDif_del, MsgId::SetWhatDif_del),
    IntegerRow(offsetof(Settings, Dif_max), IDC_DIF_MAX, "ChgSet", "Dif_max", 4000, 0, 8191, "ms",
               MsgId::SetLabelDif_max, MsgId::SetWhatDif_max),
    IntegerRow(offsetof(Settings, Dif_min), IDC_DIF_MIN, "ChgSet", "Dif_min", 100, 0, 1023, "ms",
               MsgId::SetLabelDif_min, MsgId::SetWhatDif_min),
    IntegerRow(offsetof(Settings, Dif_vol), IDC_DIF_VOL, "ChgSet", "Dif_vol", 127, 0, 127, "",
               MsgId::SetLabelDif_vol, MsgId::SetWhatDif_vol),
    IntegerRow(offsetof(Settings, Dif_ch), IDC_DIF_CH, "ChgSet", "Dif_ch", 1, 1, 16, "",
               MsgId::SetLabelDif_ch, MsgId::SetWhatDif_ch),
    IntegerRow(offsetof(Settings, EndTime), IDC_ENDTIME, "OutSet", "EndTime", 0, 0, 16383, "ms",
               MsgId::SetLabelEndTime, MsgId::SetWhatEndTime),
    kEnd,
};

// Line n of the volume dialog: the flag's box, then the edit of its
// percentage.
constexpr SettingRow VolumeTable[] = {
    VolSetRow(1, "CH01", IDC_VOL_CH01),
    VolSetRow(2, "CH02", IDC_VOL_CH02),
    VolSetRow(3, "CH03", IDC_VOL_CH03),
    VolSetRow(4, "CH04", IDC_VOL_CH04),
    VolSetRow(5, "CH05", IDC_VOL_CH05),
    VolSetRow(6, "CH06", IDC_VOL_CH06),
    VolSetRow(7, "CH07", IDC_VOL_CH07),
    VolSetRow(8, "CH08", IDC_VOL_CH08),
    VolSetRow(9, "CH09", IDC_VOL_CH09),
    VolSetRow(10, "CH10", IDC_VOL_CH10),
    VolSetRow(11, "CH11", IDC_VOL_CH11),
    VolSetRow(12, "CH12", IDC_VOL_CH12),
    VolSetRow(13, "CH13", IDC_VOL_CH13),
    VolSetRow(14, "CH14", IDC_VOL_CH14),
    VolSetRow(15, "CH15", IDC_VOL_CH15),
    VolSetRow(16, "CH16", IDC_VOL_CH16),
    CheckRow(offsetof(Settings, CH_FM), IDC_VOL_MASTER, "VolSet", "CH_FM", 0, MsgId::SetLabelCH_FM,
             MsgId::SetWhatCH_FM),
    ChVRow(1, "CH01V", IDC_VOL_CH01V),
    ChVRow(2, "CH02V", IDC_VOL_CH02V),
    ChVRow(3, "CH03V", IDC_VOL_CH03V),
    ChVRow(4, "CH04V", IDC_VOL_CH04V),
    ChVRow(5, "CH05V", IDC_VOL_CH05V),
    ChVRow(6, "CH06V", IDC_VOL_CH06V),
    ChVRow(7, "CH07V", IDC_VOL_CH07V),
    ChVRow(8, "CH08V", IDC_VOL_CH08V),
    ChVRow(9, "CH09V", IDC_VOL_CH09V),
    ChVRow(10, "CH10V", IDC_VOL_CH10V),
    ChVRow(11, "CH11V", IDC_VOL_CH11V),
    ChVRow(12, "CH12V", IDC_VOL_CH12V),
    ChVRow(13, "CH13V", IDC_VOL_CH13V),
    ChVRow(14, "CH14V", IDC_VOL_CH14V),
    ChVRow(15, "CH15V", IDC_VOL_CH15V),
    ChVRow(16, "CH16V", IDC_VOL_CH16V),
    IntegerRow(offsetof(Settings, CH_VM), IDC_VOL_MASTERV, "VolSet", "CH_VM", 100, 0, 200, "%",
               MsgId::SetLabelCH_VM, MsgId::SetWhatCH_VM),
    CheckRow(offsetof(Settings, CH_BPH), IDC_VOL_BPH, "VolSet", "CH_BPH", 1, MsgId::SetLabelCH_BPH,
             MsgId::SetWhatCH_BPH),
    CheckRow(offsetof(Settings, CH_MUL), IDC_VOL_MUL, "VolSet", "CH_MUL", 1, MsgId::SetLabelCH_MUL,
             MsgId::SetWhatCH_MUL),
    kEnd,
};

// Xpos holds the window's top edge and Ypos its left edge: stored files
// carry them that way round.
constexpr SettingRow WindowTable[] = {
    IntegerRow(offsetof(Settings, Xpos), 0, "MainSet", "Xpos", 0, INT32_MIN, INT32_MAX, "pixels",
               MsgId::SetLabelXpos, MsgId::SetWhatXpos, kSettingKept),
    IntegerRow(offsetof(Settings, Ypos), 0, "MainSet", "Ypos", 0, INT32_MIN, INT32_MAX, "pixels",
               MsgId::SetLabelYpos, MsgId::SetWhatYpos, kSettingKept),
    kEnd,
};

// This order decides how rows are loaded and saved, which row FindSetting meets first and how
// SettingSections lists the sections. A table is not the same as a section: ConversionTable holds
// EndTime, which is stored under OutSet.
const SettingsTable kAllTables[kTableCount] = {OutputTable, ConversionTable, VolumeTable,
                                               WindowTable};

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The leading decimal integer: blanks skipped, one sign, digits up to the
// first other character; no digits give 0. Numbers beyond 32 bits stop at
// the nearest 32-bit value rather than wrapping into a different sign.
int32_t LeadingInteger(const char* text) {
  while (IsBlank(*text)) ++text;
  bool negative = false;
  // The sign is stepped over whichever it is, and only one is taken: "+-5" stops at the second
  // sign and gives 0.
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Capping inside the loop keeps the 64-bit value from overflowing however many digits follow.
    // The cap is 2147483648, one above INT32_MAX, so that "-2147483648" still comes out exactly.
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  // Only the positive side needs this step: a capped 2147483648 drops to 2147483647, while its
  // negation already fits in 32 bits.
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

}  // namespace

int32_t& IntegerOf(Settings& s, const SettingRow& row) {
  // The row must be of kind Integer or Check. A Text row would have its characters read as a
  // number, and the End row's offset of 0 would reach the start of Settings.
  return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&s) + row.offset);
}

int32_t IntegerOf(const Settings& s, const SettingRow& row) {
  return *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(&s) + row.offset);
}

char* TextOf(Settings& s, const SettingRow& row) {
  return reinterpret_cast<char*>(&s) + row.offset;
}

const char* TextOf(const Settings& s, const SettingRow& row) {
  return reinterpret_cast<const char*>(&s) + row.offset;
}

const SettingRow* FindSetting(const char* section, const char* key) {
  for (SettingsTable table : kAllTables) {
    // Stopping at the End row also keeps its null section and key out of EqualNoCase.
    for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
      if (EqualNoCase(row->section, section) && EqualNoCase(row->key, key)) return row;
    }
  }
  return nullptr;
}

void SetSettingValue(Settings& s, const SettingRow& row, const char* value) {
  switch (row.kind) {
    case SettingKind::Integer:
      // The number is stored even when it lies outside the row's range: "5000" for Dif_tt, whose
      // max is 1023, is kept as 5000. LoadTableFrom reports such a value only after it has been
      // stored.
      IntegerOf(s, row) = LeadingInteger(value);
      break;
    case SettingKind::Text: {
      // Every text buffer holds at least 16 bytes; a setting keeps 15.
      size_t n = strnlen(value, kSettingTextMax);
      char* text = TextOf(s, row);
      std::memcpy(text, value, n);
      // n is at most 15, so the terminator lands at index 15 at the latest, the last of the 16
      // bytes.
      text[n] = '\0';
      break;
    }
    case SettingKind::Check:
      // Letter case counts here, unlike in section names and keys: "checked" or "1" switches the
      // box off.
      IntegerOf(s, row) = std::strcmp(value, "CHECKED") == 0 ? 1 : 0;
      break;
    case SettingKind::End:
      break;
  }
}

bool SetSettingFromText(Settings& s, const char* section, const char* key, const char* value) {
  const SettingRow* row = FindSetting(section, key);
  if (row == nullptr) return false;
  SetSettingValue(s, *row, value);
  return true;
}

std::string FormatSettingValue(const Settings& s, const SettingRow& row) {
  switch (row.kind) {
    case SettingKind::Integer:
      return std::to_string(IntegerOf(s, row));
    case SettingKind::Text: {
      const char* text = TextOf(s, row);
      // The bound keeps the read within 15 bytes even if the buffer holds no terminator.
      return std::string(text, strnlen(text, kSettingTextMax));
    }
    case SettingKind::Check:
      // Any nonzero value is written as CHECKED, so a 2 in the variable comes back as 1 after a
      // save and a load.
      return IntegerOf(s, row) != 0 ? "CHECKED" : "UNCHECKED";
    case SettingKind::End:
      break;
  }
  return std::string();
}

}  // namespace quilmo

namespace quilmo {

void SetDefaults(Settings& s) {
  for (SettingsTable table : kAllTables) {
    for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
      // Sort order and window position are passed over, so in a Settings that was not zeroed first
      // they keep whatever it held.
      if ((row->flags & kSettingKept) != 0) continue;
      if (row->kind == SettingKind::Text) {
        // Clearing the first byte is enough, since readers stop at the terminator; older bytes may
        // remain behind it.
        TextOf(s, *row)[0] = '\0';
      } else {
        IntegerOf(s, *row) = row->initial;
      }
    }
  }
}

std::vector<std::string> SettingSections() {
  std::vector<std::string> sections;
  for (SettingsTable table : kAllTables) {
    for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
      // The list holds std::string, so this compares contents and not pointers. EndTime's OutSet,
      // met again in the second table, is therefore not added twice.
      if (std::find(sections.begin(), sections.end(), row->section) == sections.end()) {
        sections.push_back(row->section);
      }
    }
  }
  return sections;
}

// Every text of a row takes its channel's number, at most twice; the
// texts of other rows take none.
std::string SettingLabel(const SettingRow& row) { return Say(row.label, row.channel, row.channel); }

std::string SettingWhat(const SettingRow& row) { return Say(row.what, row.channel, row.channel); }

std::string DialogLabel(const SettingRow& row) {
  // Only the two WindowTable rows have control 0.
  if (row.control == 0) return std::string();
  // The language is fixed here, whereas SettingLabel follows the run's language through Say.
  return Format(Text(row.label, Language::Japanese), row.channel, row.channel);
}

// Each choice includes its dot and fits within 15 bytes, so it can be stored as a SecName as it
// stands. Keep kSecNameChoiceCount in step: a count larger than the list would leave null entries
// at its end.
const char* const kSecNameChoices[kSecNameChoiceCount] = {".mid", ".fem"};

}  // namespace quilmo
