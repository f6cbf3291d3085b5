/*
 * Checks typed text against a row of the settings tables and writes accepted values into Settings.
 * CheckSettingValue only computes a CheckedValue; StoreSettingValue then writes it without
 * checking again, so a value with a fault must not reach it. StoredValueFault puts a file's
 * integers through that same check but judges check boxes by exact spelling. No state is kept
 * between calls.
 */
#include "settings/setting_rules.h"

#include <cstring>

#include "platform/ascii.h"

namespace quilmo {
namespace {

// Only decimal digits with one sign in front: "40", "-5", "+3".
bool ReadNumber(const std::string& text, int64_t& value) {
  size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  // Refuses an empty text or a lone sign. The limit of 12 digits, leading zeros included, keeps n
  // from overflowing.
  if (i == text.size() || text.size() - i > 12) return false;
  int64_t n = 0;
  for (size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return false;
    n = n * 10 + (text[j] - '0');
  }
  value = text[0] == '-' ? -n : n;
  return true;
}

bool IsNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

template <typename F>
void ForEachRow(F f) {
  // Each table must end in a row of kind End, the only thing that stops the inner loop.
  for (SettingsTable table : kAllTables) {
    for (const SettingRow* row = table; row->kind != SettingKind::End; ++row) f(*row);
  }
}

}  // namespace

// On false, on is left as it was, so a caller that reads it anyway must set it first.
bool ReadCheckBox(const std::string& text, int32_t& on) {
  static const char* const kOn[] = {"CHECKED", "1", "yes", "on", "true"};
  static const char* const kOff[] = {"UNCHECKED", "0", "no", "off", "false"};
  for (const char* word : kOn) {
    if (EqualNoCase(text, word)) return on = 1, true;
  }
  for (const char* word : kOff) {
    if (EqualNoCase(text, word)) return on = 0, true;
  }
  return false;
}

std::string WithLeadingDot(const std::string& secName) {
  return secName.empty() || secName[0] == '.' ? secName : "." + secName;
}

void AddLeadingDot(char* secName) {
  size_t length = std::strlen(secName);
  if (length == 0 || secName[0] == '.') return;
  // A 15-byte name keeps 14 bytes, which move to 1..14, and the NUL lands at index 15, the field's
  // last byte.
  if (length > kSettingTextMax - 1) length = kSettingTextMax - 1;
  std::memmove(secName + 1, secName, length);
  secName[0] = '.';
  secName[length + 1] = '\0';
}

bool TopNameAccepted(const char* topName) {
  if (topName[0] == '\0') return true;
  // A NUL is no name byte, so a shorter text fails here before anything past its end is read:
  // "ab1" stops at index 3.
  for (int i = 0; i < 5; ++i) {
    if (!IsNameByte(topName[i])) return false;
  }
  return topName[5] == '\0' && topName[4] >= '0' && topName[4] <= '9';
}

CheckedValue CheckSettingValue(const SettingRow& row, const std::string& value) {
  CheckedValue checked;
  switch (row.kind) {
    case SettingKind::Check: {
      int32_t on = 0;
      if (!ReadCheckBox(value, on)) checked.fault = ValueFault::NotCheckBox;
      checked.number = on;
      break;
    }
    case SettingKind::Integer:
      if (!ReadNumber(value, checked.number)) {
        checked.fault = ValueFault::NotNumber;
      } else if (checked.number < row.min || checked.number > row.max) {
        checked.fault = ValueFault::OutOfRange;
      }
      break;
    case SettingKind::Text:
      // The dot goes on before the length test, so 15 bytes without a dot become 16 and are
      // TooLong.
      checked.text = (row.flags & kSettingExtension) != 0 ? WithLeadingDot(value) : value;
      if (checked.text.size() > kSettingTextMax) {
        checked.fault = ValueFault::TooLong;
      } else if ((row.flags & kSettingTopName) != 0 && !TopNameAccepted(checked.text.c_str())) {
        checked.fault = ValueFault::TopNameShape;
      }
      break;
    case SettingKind::End:
      break;
  }
  return checked;
}

void StoreSettingValue(Settings& s, const SettingRow& row, const CheckedValue& value) {
  switch (row.kind) {
    case SettingKind::Check:
      // Clearing comes before the store below, which would otherwise be wiped. Storing 0 leaves
      // the other two orders alone.
      if (value.number != 0 && (row.flags & kSettingSortOrder) != 0)
        s.SortNul = s.SortUp = s.SortDwn = 0;
      IntegerOf(s, row) = static_cast<int32_t>(value.number);
      break;
    case SettingKind::Integer:
      IntegerOf(s, row) = static_cast<int32_t>(value.number);
      break;
    case SettingKind::Text: {
      char* field = TextOf(s, row);
      // Copies with no bound of its own: the field holds the text and its NUL only because longer
      // texts were refused as TooLong.
      std::memcpy(field, value.text.data(), value.text.size());
      field[value.text.size()] = '\0';
      break;
    }
    case SettingKind::End:
      break;
  }
}

const SettingRow* FindSettingByKey(const std::string& key, std::string& rows) {
  const SettingRow* found = nullptr;
  int count = 0;
  rows.clear();
  ForEachRow([&](const SettingRow& row) {
    if (!EqualNoCase(key, row.key)) return;
    found = &row;
    ++count;
    rows += (rows.empty() ? "" : ", ") + std::string(row.section) + "." + row.key;
  });
  // found is the last match, so it counts only when it was the sole one.
  return count == 1 ? found : nullptr;
}

bool ReadChannelList(const std::string& list, bool (&on)[kChannelCount]) {
  // Collected apart from on, so that a refused list leaves the caller's array untouched.
  bool chosen[kChannelCount] = {};
  size_t at = 0;
  auto number = [&](int& n) {
    size_t begin = at;
    n = 0;
    // At most three digits are taken: "016" gives 16, while "0016" gives 1 and the leftover "6"
    // fails the comma test.
    while (at < list.size() && list[at] >= '0' && list[at] <= '9' && at - begin < 3) {
      n = n * 10 + (list[at++] - '0');
    }
    return at > begin && n >= 1 && n <= kChannelCount;
  };
  for (;;) {
    int first = 0;
    if (!number(first)) return false;
    int last = first;
    if (at < list.size() && list[at] == '-') {
      ++at;
      if (!number(last) || last < first) return false;
    }
    for (int n = first; n <= last; ++n) chosen[n - 1] = true;
    if (at == list.size()) break;
    // After a comma the loop needs another number, so "1,2," is refused.
    if (list[at++] != ',') return false;
  }
  for (int n = 0; n < kChannelCount; ++n) on[n] = chosen[n];
  return true;
}

ValueFault StoredValueFault(const SettingRow& row, const char* text) {
  if (row.kind == SettingKind::Check) {
    // Case counts here, unlike in ReadCheckBox: "checked" or "1" is a fault in a stored text.
    return std::strcmp(text, "CHECKED") == 0 || std::strcmp(text, "UNCHECKED") == 0
               ? ValueFault::None
               : ValueFault::NotCheckBox;
  }
  if (row.kind != SettingKind::Integer) return ValueFault::None;
  ValueFault fault = CheckSettingValue(row, text).fault;
  return fault == ValueFault::NotNumber || fault == ValueFault::OutOfRange ? fault
                                                                           : ValueFault::None;
}

}  // namespace quilmo
