/*
 * Maps each stored setting to a variable inside Settings and moves values between that variable
 * and its text form. FindSetting picks a row by section and key; SetSettingValue and
 * FormatSettingValue then branch on the row's kind and reach the variable through IntegerOf or
 * TextOf, which add the row's byte offset to the Settings given. DescribeSetting matches the same
 * row against kSettingInfo, whose channel texts ForChannel completes. The tables and descriptions
 * are constant, so the caller's Settings is the only thing changed here. A new setting needs both
 * a row and a matching description, or DescribeSetting answers with an empty one.
 */
#include "settings/settings_table.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/ascii.h"
#include "platform/profile.h"
#include "settings/settings_rc.h"

namespace quilmo {
namespace {

// Turns a channel number counted from 1 into the byte offset of its array element: ChgSetCh(10) is
// the array's start plus 4 * 9 = 36 bytes. n must be 1 to 16; nothing checks it, and 0 would give
// the offset of whatever lies before the array.
constexpr size_t ChgSetCh(int n) {
  return offsetof(Settings, ChgSetCH) + sizeof(int32_t) * static_cast<size_t>(n - 1);
}
// Same counting from 1 as ChgSetCh, for the flags that switch a channel's percentage on.
constexpr size_t VolSetCh(int n) {
  return offsetof(Settings, VolSetCH) + sizeof(int32_t) * static_cast<size_t>(n - 1);
}
// Element n here is the percentage belonging to flag VolSetCh(n), so both must be given the same n
// for a channel.
constexpr size_t ChV(int n) {
  return offsetof(Settings, CHV) + sizeof(int32_t) * static_cast<size_t>(n - 1);
}

// Loops over a table stop on the kind alone. Section and key are null here, so a loop must test
// for End before it looks at either of them.
constexpr SettingRow kEnd = {SettingKind::End, 0, 0, nullptr, nullptr};

}  // namespace

// The header's extern declaration gives this constexpr array, like the other three tables,
// external linkage; without it the array would be private to this source file. TopName stays first
// because ShowTable puts the focus on the first row's control.
constexpr SettingRow OutputTable[] = {
    {SettingKind::Text, offsetof(Settings, TopName), IDC_TOPNAME, "OutSet", "TopName"},
    {SettingKind::Text, offsetof(Settings, SecName), IDC_SECNAME, "OutSet", "SecName"},
    {SettingKind::Text, offsetof(Settings, OutDir), IDC_OUTDIR, "OutSet", "OutDir"},
    {SettingKind::Check, offsetof(Settings, SortNul), IDC_SORT_NUL, "OutSet", "SortNul"},
    {SettingKind::Check, offsetof(Settings, SortUp), IDC_SORT_UP, "OutSet", "SortUp"},
    {SettingKind::Check, offsetof(Settings, SortDwn), IDC_SORT_DWN, "OutSet", "SortDwn"},
    kEnd,
};

// EndTime is edited in this dialog but has always been stored under OutSet;
// existing files carry it there.
constexpr SettingRow ConversionTable[] = {
    {SettingKind::Check, ChgSetCh(1), IDC_CHG_CH01, "ChgSet", "CH01"},
    {SettingKind::Check, ChgSetCh(2), IDC_CHG_CH02, "ChgSet", "CH02"},
    {SettingKind::Check, ChgSetCh(3), IDC_CHG_CH03, "ChgSet", "CH03"},
    {SettingKind::Check, ChgSetCh(4), IDC_CHG_CH04, "ChgSet", "CH04"},
    {SettingKind::Check, ChgSetCh(5), IDC_CHG_CH05, "ChgSet", "CH05"},
    {SettingKind::Check, ChgSetCh(6), IDC_CHG_CH06, "ChgSet", "CH06"},
    {SettingKind::Check, ChgSetCh(7), IDC_CHG_CH07, "ChgSet", "CH07"},
    {SettingKind::Check, ChgSetCh(8), IDC_CHG_CH08, "ChgSet", "CH08"},
    {SettingKind::Check, ChgSetCh(9), IDC_CHG_CH09, "ChgSet", "CH09"},
    {SettingKind::Check, ChgSetCh(10), IDC_CHG_CH10, "ChgSet", "CH10"},
    {SettingKind::Check, ChgSetCh(11), IDC_CHG_CH11, "ChgSet", "CH11"},
    {SettingKind::Check, ChgSetCh(12), IDC_CHG_CH12, "ChgSet", "CH12"},
    {SettingKind::Check, ChgSetCh(13), IDC_CHG_CH13, "ChgSet", "CH13"},
    {SettingKind::Check, ChgSetCh(14), IDC_CHG_CH14, "ChgSet", "CH14"},
    {SettingKind::Check, ChgSetCh(15), IDC_CHG_CH15, "ChgSet", "CH15"},
    {SettingKind::Check, ChgSetCh(16), IDC_CHG_CH16, "ChgSet", "CH16"},
    {SettingKind::Check, offsetof(Settings, EndT_F), IDC_ENDT_F, "ChgSet", "EndT_F"},
    {SettingKind::Integer, offsetof(Settings, Dif_tt), IDC_DIF_TT, "ChgSet", "Dif_tt"},
    {SettingKind::Integer, offsetof(Settings, Dif_del), IDC_DIF_DEL, "ChgSet", "Dif_del"},
    {SettingKind::Integer, offsetof(Settings, Dif_max), IDC_DIF_MAX, "ChgSet", "Dif_max"},
    {SettingKind::Integer, offsetof(Settings, Dif_min), IDC_DIF_MIN, "ChgSet", "Dif_min"},
    {SettingKind::Integer, offsetof(Settings, Dif_vol), IDC_DIF_VOL, "ChgSet", "Dif_vol"},
    {SettingKind::Integer, offsetof(Settings, Dif_ch), IDC_DIF_CH, "ChgSet", "Dif_ch"},
    {SettingKind::Integer, offsetof(Settings, EndTime), IDC_ENDTIME, "OutSet", "EndTime"},
    kEnd,
};

// Line n of the volume dialog: the flag's box, then the edit of its
// percentage.
constexpr SettingRow VolumeTable[] = {
    {SettingKind::Check, VolSetCh(1), IDC_VOL_CH01, "VolSet", "CH01"},
    {SettingKind::Check, VolSetCh(2), IDC_VOL_CH02, "VolSet", "CH02"},
    {SettingKind::Check, VolSetCh(3), IDC_VOL_CH03, "VolSet", "CH03"},
    {SettingKind::Check, VolSetCh(4), IDC_VOL_CH04, "VolSet", "CH04"},
    {SettingKind::Check, VolSetCh(5), IDC_VOL_CH05, "VolSet", "CH05"},
    {SettingKind::Check, VolSetCh(6), IDC_VOL_CH06, "VolSet", "CH06"},
    {SettingKind::Check, VolSetCh(7), IDC_VOL_CH07, "VolSet", "CH07"},
    {SettingKind::Check, VolSetCh(8), IDC_VOL_CH08, "VolSet", "CH08"},
    {SettingKind::Check, VolSetCh(9), IDC_VOL_CH09, "VolSet", "CH09"},
    {SettingKind::Check, VolSetCh(10), IDC_VOL_CH10, "VolSet", "CH10"},
    {SettingKind::Check, VolSetCh(11), IDC_VOL_CH11, "VolSet", "CH11"},
    {SettingKind::Check, VolSetCh(12), IDC_VOL_CH12, "VolSet", "CH12"},
    {SettingKind::Check, VolSetCh(13), IDC_VOL_CH13, "VolSet", "CH13"},
    {SettingKind::Check, VolSetCh(14), IDC_VOL_CH14, "VolSet", "CH14"},
    {SettingKind::Check, VolSetCh(15), IDC_VOL_CH15, "VolSet", "CH15"},
    {SettingKind::Check, VolSetCh(16), IDC_VOL_CH16, "VolSet", "CH16"},
    {SettingKind::Check, offsetof(Settings, CH_FM), IDC_VOL_MASTER, "VolSet", "CH_FM"},
    {SettingKind::Integer, ChV(1), IDC_VOL_CH01V, "VolSet", "CH01V"},
    {SettingKind::Integer, ChV(2), IDC_VOL_CH02V, "VolSet", "CH02V"},
    {SettingKind::Integer, ChV(3), IDC_VOL_CH03V, "VolSet", "CH03V"},
    {SettingKind::Integer, ChV(4), IDC_VOL_CH04V, "VolSet", "CH04V"},
    {SettingKind::Integer, ChV(5), IDC_VOL_CH05V, "VolSet", "CH05V"},
    {SettingKind::Integer, ChV(6), IDC_VOL_CH06V, "VolSet", "CH06V"},
    {SettingKind::Integer, ChV(7), IDC_VOL_CH07V, "VolSet", "CH07V"},
    {SettingKind::Integer, ChV(8), IDC_VOL_CH08V, "VolSet", "CH08V"},
    {SettingKind::Integer, ChV(9), IDC_VOL_CH09V, "VolSet", "CH09V"},
    {SettingKind::Integer, ChV(10), IDC_VOL_CH10V, "VolSet", "CH10V"},
    {SettingKind::Integer, ChV(11), IDC_VOL_CH11V, "VolSet", "CH11V"},
    {SettingKind::Integer, ChV(12), IDC_VOL_CH12V, "VolSet", "CH12V"},
    {SettingKind::Integer, ChV(13), IDC_VOL_CH13V, "VolSet", "CH13V"},
    {SettingKind::Integer, ChV(14), IDC_VOL_CH14V, "VolSet", "CH14V"},
    {SettingKind::Integer, ChV(15), IDC_VOL_CH15V, "VolSet", "CH15V"},
    {SettingKind::Integer, ChV(16), IDC_VOL_CH16V, "VolSet", "CH16V"},
    {SettingKind::Integer, offsetof(Settings, CH_VM), IDC_VOL_MASTERV, "VolSet", "CH_VM"},
    {SettingKind::Check, offsetof(Settings, CH_BPH), IDC_VOL_BPH, "VolSet", "CH_BPH"},
    {SettingKind::Check, offsetof(Settings, CH_MUL), IDC_VOL_MUL, "VolSet", "CH_MUL"},
    kEnd,
};

// Xpos holds the window's top edge and Ypos its left edge: stored files
// carry them that way round.
constexpr SettingRow WindowTable[] = {
    {SettingKind::Integer, offsetof(Settings, Xpos), 0, "MainSet", "Xpos"},
    {SettingKind::Integer, offsetof(Settings, Ypos), 0, "MainSet", "Ypos"},
    kEnd,
};

// Loading, saving and FindSetting all walk this list, so a table left out of it is neither stored
// nor found. The size is fixed by kTableCount: raising that without adding a table would leave a
// null entry, which the walks would dereference.
const SettingsTable kAllTables[kTableCount] = {OutputTable, ConversionTable, VolumeTable,
                                               WindowTable};

namespace {

// The blanks are spelled out so that the result depends neither on the locale nor on whether char
// is signed; isspace would need a cast for bytes above 127.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The leading decimal integer: blanks skipped, one sign, digits up to the
// first other character; no digits give 0. Numbers beyond 32 bits stop at
// the nearest 32-bit value rather than wrapping into a different sign.
int32_t LeadingInteger(const char* text) {
  while (IsBlank(*text)) ++text;
  // One sign at most is consumed. "+-5" gives 0, because the '-' left after the '+' is not a digit
  // and ends the number at once.
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // 64 bits leave room for one more digit on top of the capped value: 2147483648 * 10 + 9 still
  // fits, so the sum cannot overflow before it is capped again.
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // The cap is one above INT32_MAX, because the negative range reaches one further:
    // "-2147483648" must come out exact. Further digits only push the value back to the same cap.
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  // The sign goes on before the upper limit is applied. "-3000000000" is capped to 2147483648 and
  // becomes INT32_MIN, while "3000000000" is capped alike and then lowered to INT32_MAX below.
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

}  // namespace

// The row must be of kind Integer or Check. The kind is not tested here: a Text row would have its
// first four characters read as a number, and the End row's offset 0 would hit the start of
// Settings. The reference points into s and lives only as long as s does.
int32_t& IntegerOf(Settings& s, const SettingRow& row) {
  return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&s) + row.offset);
}

// Reads through the same offset but returns a copy, so a later change to s does not show in it.
int32_t IntegerOf(const Settings& s, const SettingRow& row) {
  return *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(&s) + row.offset);
}

// The pointer carries no length. A writer must keep to kSettingTextMax bytes plus the NUL, as
// SetSettingValue does, or it runs into the next variable.
char* TextOf(Settings& s, const SettingRow& row) {
  return reinterpret_cast<char*>(&s) + row.offset;
}

const char* TextOf(const Settings& s, const SettingRow& row) {
  return reinterpret_cast<const char*>(&s) + row.offset;
}

// Section and key are both needed: CH01 is a key of ChgSet and of VolSet. EndTime is found under
// OutSet, although its row stands in ConversionTable. The returned row belongs to the constant
// tables, so it stays valid and must not be freed.
const SettingRow* FindSetting(const char* section, const char* key) {
  for (SettingsTable table : kAllTables) {
    for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) {
      if (EqualNoCase(row->section, section) && EqualNoCase(row->key, key)) return row;
    }
  }
  return nullptr;
}

// Applies no range: 5000 for Dif_tt is stored as 5000, since the limits in kSettingInfo are not
// consulted here. A malformed value is not refused either but turned into something storable, so
// "12abc" gives 12 and "abc" gives 0. value must not be null.
void SetSettingValue(Settings& s, const SettingRow& row, const char* value) {
  switch (row.kind) {
    case SettingKind::Integer:
      IntegerOf(s, row) = LeadingInteger(value);
      break;
    case SettingKind::Text: {
      // Every text buffer holds at least 16 bytes; a setting keeps 15.
      size_t n = strnlen(value, kSettingTextMax);
      // n is at most 15, so the NUL lands at index 15 at the latest, inside the 16 bytes. The copy
      // is a memcpy, so value must not overlap the row's own buffer.
      char* text = TextOf(s, row);
      std::memcpy(text, value, n);
      text[n] = '\0';
      break;
    }
    case SettingKind::Check:
      // The comparison is exact, so "checked" and "1" both switch the setting off.
      IntegerOf(s, row) = std::strcmp(value, "CHECKED") == 0 ? 1 : 0;
      break;
    // The End row binds nothing, and writing through its offset 0 would overwrite the first bytes
    // of Settings.
    case SettingKind::End:
      break;
  }
}

// False means only that no row was found. A value the row cannot take whole still returns true, as
// with "abc" for an Integer, which stores 0.
bool SetSettingFromText(Settings& s, const char* section, const char* key, const char* value) {
  const SettingRow* row = FindSetting(section, key);
  if (row == nullptr) return false;
  SetSettingValue(s, *row, value);
  return true;
}

// The inverse of SetSettingValue: setting a variable from the text returned here gives the same
// value back, with a Check flag reduced to 0 or 1.
std::string FormatSettingValue(const Settings& s, const SettingRow& row) {
  switch (row.kind) {
    case SettingKind::Integer:
      return std::to_string(IntegerOf(s, row));
    case SettingKind::Text: {
      const char* text = TextOf(s, row);
      // The length is bounded, so reading stops after 15 bytes even if the buffer holds no NUL.
      return std::string(text, strnlen(text, kSettingTextMax));
    }
    case SettingKind::Check:
      // Any non-zero flag counts as on, not just the 1 that SetSettingValue stores.
      return IntegerOf(s, row) != 0 ? "CHECKED" : "UNCHECKED";
    case SettingKind::End:
      break;
  }
  // Reached for the End row, which has no value to write.
  return std::string();
}

}  // namespace quilmo

namespace quilmo {

// The integer ranges are what the conversion takes whole: it masks Dif_tt,
// Dif_del and Dif_min to 10 bits, Dif_max to 13 and EndTime to 14, so that
// a larger value wraps to a small one; the labels of Dif_vol and Dif_ch
// give theirs, and the volume dialog holds the percentages to 0..200.
const SettingInfo kSettingInfo[] = {
    {"OutSet", "TopName", "出力ファイル名先頭追加", "text added at the head of output names", 0, 5,
     "",
     "batch: prefix and running number of output names (AB001: AB + 001, then 002, ...); "
     "empty: no number",
     "バッチ: 出力ファイル名の先頭に付く文字と連番 (AB001 なら AB と 001, 002, "
     "...)。空なら連番なし"},
    {"OutSet", "SecName", "出力ファイルのセカンダリ名", "secondary name (extension) of outputs", 0,
     15, "",
     "batch: extension of output names (.fem or .mid; a \".\" is put in front); empty: the "
     "input's own",
     "バッチ: 出力ファイルの拡張子 (.fem か .mid。先頭に \".\" が付く)。空なら入力と同じ"},
    {"OutSet", "OutDir", "出力ディレクトリ名", "output directory name", 0, 15, "",
     "batch: sub-directory beside each input that receives its output (made when missing); "
     "empty: beside the input",
     "バッチ: 入力ファイルのディレクトリ内の出力先サブディレクトリ "
     "(無ければ作る)。空なら入力と同じ場所"},
    {"OutSet", "SortNul", "ソート条件: 無効", "sort order: none", 0, 0, "",
     "batch: files in the order given (every run starts with SortUp)",
     "バッチ: 指定順に変換 (毎回 SortUp で始まる)"},
    {"OutSet", "SortUp", "ソート条件: 昇順", "sort order: ascending", 0, 0, "",
     "batch: files in ascending order of their paths, capitals as small letters",
     "バッチ: パスの昇順に変換 (大文字は小文字として比べる)"},
    {"OutSet", "SortDwn", "ソート条件: 降順", "sort order: descending", 0, 0, "",
     "batch: files in descending order of their paths", "バッチ: パスの降順に変換"},
    {"OutSet", "EndTime", "終了時間調整", "end time adjustment", 0, 16383, "ms",
     "time from the last event to the End of Track of the output",
     "出力の最後のイベントからエンドオブトラックまでの時間"},
    {"ChgSet", "CH##", "CH選択: CH{n}", "channel selection: CH{n}", 0, 0, "",
     "channel {nn} takes part in the conversion (every run starts with CH10, the drums, left out)",
     "チャンネル {nn} を変換する (毎回 CH10 (ドラム) を外して始まる)"},
    {"ChgSet", "EndT_F", "元の終了時間と加算", "add to the source end time", 0, 0, "",
     "EndTime counts from the input's own End of Track instead of its last event",
     "EndTime を最後のイベントではなく入力のエンドオブトラックから数える"},
    {"ChgSet", "Dif_tt", "同一イベント判別時間", "same-event discrimination time", 0, 1023, "ms",
     "a strike of a sounding key within this time is folded into that note",
     "発音中の同じキーをこの時間内に打つと一つのノートにまとめる"},
    {"ChgSet", "Dif_del", "事前OFFタイミング", "early OFF timing", 0, 1023, "ms",
     "a re-struck note is released this long before the new strike",
     "打ち直されるノートを新しい打鍵のこの時間前に離す"},
    {"ChgSet", "Dif_max", "最大のノートオン時間", "maximum note-on time", 0, 8191, "ms",
     "a note sounding this long ends at the next event after the limit",
     "この時間を超えて鳴るノートは、超えた後の次のイベントで終わる"},
    {"ChgSet", "Dif_min", "最小のノートオン時間", "minimum note-on time", 0, 1023, "ms",
     "shown and stored only: no conversion step applies it", "表示と保存のみ: 変換には効かない"},
    {"ChgSet", "Dif_vol", "ボリューム初期値(0-127)", "initial volume (0-127)", 0, 127, "",
     "the volume of a track before its first volume controller",
     "最初のボリュームコントローラまでのトラックの音量"},
    {"ChgSet", "Dif_ch", "出力チャンネル(1-16)", "output channel (1-16)", 1, 16, "",
     "the one channel every output event is on", "出力するすべてのイベントのチャンネル"},
    {"VolSet", "CH##", "音量設定: CH{nn}", "volume: CH{nn}", 0, 0, "",
     "the percentage CH{nn}V applies to channel {nn}'s velocities",
     "チャンネル {nn} のベロシティに CH{nn}V の割合を掛ける"},
    {"VolSet", "CH_FM", "音量設定: マスタ", "volume: master", 0, 0, "",
     "the master percentage CH_VM applies to every velocity",
     "すべてのベロシティにマスタの割合 CH_VM を掛ける"},
    {"VolSet", "CH##V", "音量設定: CH{nn} %", "volume: CH{nn} %", 0, 200, "%",
     "velocity percentage of channel {nn}, when VolSet.CH{nn} is checked",
     "チャンネル {nn} のベロシティの割合 (VolSet.CH{nn} がチェックのとき)"},
    {"VolSet", "CH_VM", "音量設定: マスタ %", "volume: master %", 0, 200, "%",
     "master velocity percentage, when CH_FM is checked",
     "マスタのベロシティの割合 (CH_FM がチェックのとき)"},
    {"VolSet", "CH_BPH", "バンポット補正", "pan-pot correction", 0, 0, "",
     "velocities are lowered by the pan of their track",
     "トラックのパンに応じてベロシティを下げる"},
    {"VolSet", "CH_MUL", "複数発音の重ね合わせ", "superposition of several sounding notes", 0, 0,
     "", "a folded strike adds its velocity, halved per strike, onto the sounding note",
     "まとめた打鍵のベロシティを (打鍵ごとに半分にして) 発音中のノートに加える"},
    {"MainSet", "Xpos", "", "window top edge", INT32_MIN, INT32_MAX, "pixels",
     "the main window's top edge (not its left), kept on exit",
     "メインウィンドウの上端 (左端ではない)。終了時に保存"},
    {"MainSet", "Ypos", "", "window left edge", INT32_MIN, INT32_MAX, "pixels",
     "the main window's left edge (not its top), kept on exit",
     "メインウィンドウの左端 (上端ではない)。終了時に保存"},
};
// Computed here because the header declares the array without a size, so sizeof cannot be applied
// to it elsewhere.
const size_t kSettingInfoCount = sizeof kSettingInfo / sizeof kSettingInfo[0];

namespace {

// "CH07" matches "CH##", "CH07V" matches "CH##V".
bool KeyMatches(const char* pattern, const char* key) {
  // Pattern and key advance together. If the key ends first, its NUL is neither a digit nor equal
  // to the pattern's character, so the loop returns before reading past the end.
  for (; *pattern != '\0'; ++pattern, ++key) {
    if (*pattern == '#') {
      if (*key < '0' || *key > '9') return false;
    } else if (*pattern != *key) {
      return false;
    }
  }
  // The whole key must be used up: "CH07V" agrees with "CH##" for four characters but is refused
  // here for its remaining V.
  return *key == '\0';
}

// ASCII only, whatever the locale: bytes of 128 and above, such as those of Japanese text, fall in
// none of the ranges.
bool IsNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

// The first match wins, and the section is compared because CH## describes rows of both ChgSet and
// VolSet. For VolSet CH07V the CH## entry fails on the trailing V, CH_FM fails on the underscore,
// and CH##V is taken. The End row must not be passed, as its section is null.
const SettingInfo& DescribeSetting(const SettingRow& row) {
  for (const SettingInfo& info : kSettingInfo) {
    if (std::strcmp(info.section, row.section) == 0 && KeyMatches(info.key, row.key)) return info;
  }
  // Unreachable while the test of the tables passes: every row is described.
  static const SettingInfo kNone = {"", "", "", "", 0, 0, "", "", ""};
  // The fallback is static, so the reference stays valid after the return and callers need no null
  // test.
  return kNone;
}

bool TopNameAccepted(const char* topName) {
  if (topName[0] == '\0') return true;
  // A name shorter than five bytes fails at its NUL, which is not a name byte, so nothing past the
  // end is read, and topName[5] is certain to exist once the loop is through.
  for (int i = 0; i < 5; ++i) {
    if (!IsNameByte(topName[i])) return false;
  }
  // "AB001" passes. "AB0012" fails because a sixth byte follows, and "AB01_" because its last byte
  // is not a digit.
  return topName[5] == '\0' && topName[4] >= '0' && topName[4] <= '9';
}

// The texts include the leading dot, the form in which SecName keeps an extension.
const char* const kSecNameChoices[kSecNameChoiceCount] = {".mid", ".fem"};

// Works on a copy of text. The key's characters are tested in order and the first mismatch ends
// the test, so a short key is not read past its NUL. CH_FM is left alone because '_' is not a
// digit, while CH07 and CH07V both give channel 07.
std::string ForChannel(const char* text, const char* key) {
  std::string out(text);
  if (key[0] != 'C' || key[1] != 'H' || key[2] < '0' || key[2] > '9') return out;
  const std::string nn(key + 2, 2);
  // Drops a leading zero only: "07" becomes "7" and "10" stays "10".
  const std::string n = nn[0] == '0' ? nn.substr(1) : nn;
  // Each pass searches from the start again and ends because the digits put in can never form a
  // new placeholder. The order of the two loops does not matter, since "{n}" does not occur inside
  // "{nn}". The 4 and 3 are the placeholders' lengths.
  for (size_t at; (at = out.find("{nn}")) != std::string::npos;) out.replace(at, 4, nn);
  for (size_t at; (at = out.find("{n}")) != std::string::npos;) out.replace(at, 3, n);
  return out;
}

}  // namespace quilmo
