// The settings tables: one row per setting with its kind, the variable it
// binds in Settings, the dialog control that shows it and the section and key
// that store it in quilmo.ini. These tables are the one list of the
// settings; loading, saving, the dialogs, the command line and the batch all
// walk them instead of naming keys one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "platform/profile.h"
#include "settings/settings_vars.h"

namespace quilmo {

enum class SettingKind : int32_t { End = 0, Integer = 1, Text = 2, Check = 3 };

// The rows the rules tell apart beyond their kind.
enum SettingFlag : uint32_t {
  kSettingPlain = 0,
  kSettingSortOrder = 1u << 0,  // one of the sort order's three radio buttons
  kSettingExtension = 1u << 1,  // SecName: a "." put in front; its list offers kSecNameChoices
  kSettingTopName = 1u << 2,    // TopName: the output dialog's test of its shape
  kSettingKept = 1u << 3,       // SetDefaults leaves it as it is (0 in a fresh Settings)
};

// Every fact of one setting. Its label and what it does are catalogue ids
// (the label's Japanese is the dialog's own text); the rows of one channel
// give their texts the channel's number (SettingLabel, SettingWhat).
struct SettingRow {
  SettingKind kind;
  // Byte offset of the bound variable inside Settings: an int32_t for
  // Integer and Check rows, the first byte of a text buffer for Text rows.
  // Meaningless in the End row, which binds nothing.
  size_t offset;
  int32_t control;  // dialog control showing the value (settings_rc.h); 0 if never shown
  const char* section;
  const char* key;
  int32_t initial;   // the default: Integer its number, Check 1 or 0; Text rows start empty
  int32_t min;       // Integer: the lowest value taken whole
  int32_t max;       // Integer: the highest; Text: its most bytes
  const char* unit;  // "ms", "%", "pixels", "" ...
  MsgId label;       // the dialog's label for it
  MsgId what;        // one line on what it does
  int32_t channel;   // 1..16 for a row of one channel, else 0
  uint32_t flags;    // SettingFlag
};

// A table: rows in storing order, ended by the all-zero row.
using SettingsTable = const SettingRow*;

extern const SettingRow OutputTable[];      // OutSet, dialog 104
extern const SettingRow ConversionTable[];  // ChgSet (+ EndTime of OutSet), dialog 103
extern const SettingRow VolumeTable[];      // VolSet, dialog 107
extern const SettingRow WindowTable[];      // MainSet, never shown

// The four tables in loading and saving order.
constexpr int kTableCount = 4;
extern const SettingsTable kAllTables[kTableCount];

// The values a text setting may hold: 15 bytes and the NUL.
constexpr size_t kSettingTextMax = 15;

// What LoadTable receives for a missing file, section or key.
constexpr char kMissingValue[] = "Err!";

// A row's text as the settings file holds it, into value: null for a key
// the file does not hold, and for a stored "Err!", which a load takes as
// missing too (the variable keeps its value).
const char* StoredValue(const ProfileReading& file, const SettingRow& row,
                        char (&value)[kSettingTextMax + 1]);

// The variable of a row inside s. IntegerOf for Integer and Check rows,
// TextOf for Text rows.
int32_t& IntegerOf(Settings& s, const SettingRow& row);
int32_t IntegerOf(const Settings& s, const SettingRow& row);
char* TextOf(Settings& s, const SettingRow& row);
const char* TextOf(const Settings& s, const SettingRow& row);

// The row stored under section and key, compared without regard to letter
// case as the settings file compares them; nullptr when there is none.
const SettingRow* FindSetting(const char* section, const char* key);

// Sets the row's variable from its text form, with the rules of LoadTable:
// Integer takes the leading decimal integer (0 without digits), Text is cut
// to 15 bytes, Check is on for exactly "CHECKED".
void SetSettingValue(Settings& s, const SettingRow& row, const char* value);

// FindSetting + SetSettingValue; false for an unknown section or key.
bool SetSettingFromText(Settings& s, const char* section, const char* key, const char* value);

// The text SaveTable writes for the row: decimal, the text itself, or
// "CHECKED"/"UNCHECKED".
std::string FormatSettingValue(const Settings& s, const SettingRow& row);

// Storing and loading, through the profile functions of platform/profile.h.
// A row with an empty section is passed over; a stored value that reads
// exactly "Err!" counts as missing and leaves the variable as it was. A
// load reads the file once and takes every value from that reading; a save
// writes its rows in one rewrite of the file (on POSIX a new file renamed
// into place under the file's lock). A save is false when the file could
// not be written (read-only, a directory, a FIFO, a missing folder, no
// path): the file is then as it was, and the caller tells the user.
//
// A load tells oddValue (when given) of each stored text that a typed value
// could not be (StoredValueFault of setting_rules.h: not a number, outside
// its range, a check box neither CHECKED nor UNCHECKED), after the variable
// took it as the Windows program takes it. The load's ProfileState says
// what it found of the file.
using OddValueNote = std::function<void(const SettingRow& row, const char* text)>;
void LoadTable(Settings& s, SettingsTable table, const char* iniPath);
bool SaveTable(const Settings& s, SettingsTable table, const char* iniPath);
ProfileState LoadSettings(Settings& s, const char* iniPath,
                          const OddValueNote& oddValue = OddValueNote());
bool SaveSettings(const Settings& s, const char* iniPath);
// A save of one row only (TopName after a batch), every other key of the
// file left as it is.
bool SaveSetting(const Settings& s, const SettingRow& row, const char* iniPath);
// A save of the given rows in one rewrite (settings --save), every other
// key of the file left as it is.
bool SaveSettingRows(const Settings& s, const std::vector<const SettingRow*>& rows,
                     const char* iniPath);

// Start-up as the program does it: defaults, IniPath = current directory +
// kPathSeparator + "quilmo.ini" (iniPath: a buffer of kPathSize bytes), the
// file loaded, the four forced values. When that path does not fit (or the
// current directory cannot be had) iniPath is left empty, nothing is loaded
// and a later save writes nothing.
ProfileState InitSettings(Settings& s, char* iniPath);

// The same start-up with a given settings file instead of quilmo.ini in the
// current directory.
ProfileState InitSettingsFrom(Settings& s, const char* iniPath,
                              const OddValueNote& oddValue = OddValueNote());

}  // namespace quilmo

namespace quilmo {

// The sections of the tables in the order they first occur ("OutSet",
// "ChgSet", "VolSet", "MainSet"), as a save into a fresh file lays them out.
std::vector<std::string> SettingSections();

// The row's label and what it does in the run's language, a channel's row
// with its number in place ("channel selection: CH7").
std::string SettingLabel(const SettingRow& row);
std::string SettingWhat(const SettingRow& row);
// The label its dialog shows (the Windows program's own Japanese text);
// empty for a row no dialog shows.
std::string DialogLabel(const SettingRow& row);

// The extensions the output dialog offers for SecName, in its list's order
// (the browser's form offers the same).
constexpr int kSecNameChoiceCount = 2;
extern const char* const kSecNameChoices[kSecNameChoiceCount];

}  // namespace quilmo
