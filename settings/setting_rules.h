// The rules a typed value of a setting is held to, in one place for every
// way of typing one: the command line's --set and --channels, a form, and
// the settings dialogs where they share a rule (SecName's dot, the sort
// order's radio group, TopName's shape, the ranges of the tables' rows).
// A settings file is not held to them: it is read as the Windows program
// reads it, and StoredValueFault says where that reading differs.
#pragma once

#include <cstdint>
#include <string>

#include "settings/settings_table.h"
#include "settings/settings_vars.h"

namespace quilmo {

enum class ValueFault {
  None,
  NotCheckBox,   // a check box takes CHECKED/UNCHECKED, 1/0, yes/no, on/off, true/false
  NotNumber,     // decimal digits only, one sign in front
  OutOfRange,    // outside what the dialog and the conversion take
  TooLong,       // more than kSettingTextMax bytes (SecName with its dot)
  TopNameShape,  // the output dialog's test refuses it
};

// A typed value checked against its row, and what it stores.
struct CheckedValue {
  ValueFault fault = ValueFault::None;
  int64_t number = 0;  // Integer: the number read (out of range too); Check: 1 or 0
  std::string text;    // Text: the text stored (SecName with its dot)
};

CheckedValue CheckSettingValue(const SettingRow& row, const std::string& value);

// Stores a value CheckSettingValue accepted. The three sort orders are one
// group of radio buttons: checking one clears the other two.
void StoreSettingValue(Settings& s, const SettingRow& row, const CheckedValue& value);

// The output dialog's rule for TopName: empty, or five bytes of ASCII
// letters, digits, "_" and "-" ending in a digit (the shape the batch's
// running number needs); MsgId::TopNameRule refuses any other text.
bool TopNameAccepted(const char* topName);

// A check box's value in any of its spellings, letter case aside: on is 1
// or 0. False for any other text.
bool ReadCheckBox(const std::string& text, int32_t& on);

// SecName as the output dialog completes it: a dot in front of a name
// without one.
std::string WithLeadingDot(const std::string& secName);
// The same in place in a field of kSettingTextMax bytes and the NUL, as the
// dialog does it: at 15 bytes the last byte gives way to the dot.
void AddLeadingDot(char* secName);

// The row of a key given without its section: the one row of that key in
// all the tables, letter case aside. nullptr when there is none, or when the
// key stands in more than one section; rows then lists each
// ("ChgSet.CH01, VolSet.CH01").
const SettingRow* FindSettingByKey(const std::string& key, std::string& rows);

// A list of channels, "1,2,5-8": numbers 1 to 16 and ranges, separated by
// commas; on[n - 1] is set for every channel listed (the others cleared).
// False for anything else (an empty list, 0, 17, "8-5", blanks).
bool ReadChannelList(const std::string& list, bool (&on)[kChannelCount]);

// What the load makes of a stored text that the rules above would refuse:
// an Integer row's text that is not a number or lies outside its range,
// a Check row's text other than CHECKED and UNCHECKED (read as unchecked).
// None for every other row and text; the load itself never refuses one.
ValueFault StoredValueFault(const SettingRow& row, const char* text);

}  // namespace quilmo
