// The text of an INI file as Windows users' quilmo.ini files hold it: the
// file is bytes (code page 932 on Windows, usually UTF-8 here); only ASCII
// letters are folded when section and key names are compared. A line is
// "[section]", "key=value", a ";" comment or anything else, which is kept
// and otherwise ignored. Blanks around names and values are dropped, and a
// value in matching double quotes loses them. Lines end in LF or CRLF; a
// rewritten text keeps the ending of its first line, a new one gets CRLF
// as Windows writes it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quilmo::ini {

// One key line of the text, with the section it stands in.
struct Entry {
  std::string section;
  std::string key;
  std::string value;
};

// Every key line that stands in a section, in text order.
std::vector<Entry> Entries(const std::string& data);

// The entry of key in section: the first key of that name in any section
// of that name, as WithValue finds it; nullptr when there is none.
const Entry* Find(const std::vector<Entry>& entries, const char* section, const char* key);

// data with key in section set to value: the key line changed in place
// (the key spelt as the file spells it), or a new key line behind the
// section's last key, or a new section at the end; every other byte stays. A value that reading would change (blanks
// around it, enclosing quotes) is written in quotes; a line break ends it.
std::string WithValue(const std::string& data, const char* section, const char* key,
                      const char* value);

}  // namespace quilmo::ini
