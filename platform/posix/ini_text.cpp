#include "platform/posix/ini_text.h"

#include <cstring>

#include "platform/ascii.h"

namespace quilmo::ini {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trim(const std::string& text, size_t from, size_t to) {
  while (from < to && IsBlank(text[from])) ++from;
  while (to > from && IsBlank(text[to - 1])) --to;
  return text.substr(from, to - from);
}

// One line of the file: [begin, end) without its line ending, next = the
// start of the following line.
struct Line {
  size_t begin;
  size_t end;
  size_t next;
};

std::vector<Line> SplitLines(const std::string& data, size_t from) {
  std::vector<Line> lines;
  size_t pos = from;
  while (pos < data.size()) {
    size_t nl = data.find('\n', pos);
    size_t end = nl == std::string::npos ? data.size() : nl;
    size_t next = nl == std::string::npos ? data.size() : nl + 1;
    lines.push_back(Line{pos, end, next});
    pos = next;
  }
  return lines;
}

// The bytes a UTF-8 editor may put in front of the first line.
size_t ByteOrderMarkLength(const std::string& data) {
  return data.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
  LineKind kind = LineKind::Other;
  std::string name;   // the section or key name, blanks dropped
  std::string value;  // the value of a key line, blanks and quotes dropped
};

ParsedLine Parse(const std::string& data, const Line& line) {
  ParsedLine parsed;
  size_t b = line.begin;
  while (b < line.end && IsBlank(data[b])) ++b;
  if (b == line.end || data[b] == ';') return parsed;
  if (data[b] == '[') {
    size_t close = data.find(']', b);
    if (close == std::string::npos || close >= line.end) return parsed;
    parsed.kind = LineKind::Section;
    parsed.name = Trim(data, b + 1, close);
    return parsed;
  }
  size_t eq = data.find('=', b);
  if (eq == std::string::npos || eq >= line.end) return parsed;
  parsed.kind = LineKind::Key;
  parsed.name = Trim(data, b, eq);
  // A value ends at a NUL byte, as the C text it becomes would; the blanks
  // and quotes around what stands before it go as on any other line.
  size_t valueEnd = line.end;
  const void* nul = std::memchr(data.data() + eq + 1, '\0', line.end - eq - 1);
  if (nul != nullptr) valueEnd = static_cast<size_t>(static_cast<const char*>(nul) - data.data());
  parsed.value = Trim(data, eq + 1, valueEnd);
  const std::string& v = parsed.value;
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    parsed.value = v.substr(1, v.size() - 2);
  }
  return parsed;
}

// Where section and key stand in the file: the key line, or else where a
// new key line goes (behind the section's last key), or neither.
struct Place {
  bool sectionFound = false;
  bool keyFound = false;
  size_t keyLine = 0;      // index of the key's line
  size_t insertAfter = 0;  // index of the line a new key follows
  std::string name;        // the key's name as the file spells it
  std::string value;
};

// The first key of that name in any section of that name, so that reading
// and writing always meet the same line.
Place Locate(const std::string& data, const std::vector<Line>& lines, const char* section,
             const char* key) {
  Place place;
  bool inSection = false;
  bool firstSection = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    ParsedLine parsed = Parse(data, lines[i]);
    if (parsed.kind == LineKind::Section) {
      inSection = EqualNoCase(parsed.name, section);
      firstSection = inSection && !place.sectionFound;
      if (firstSection) {
        place.sectionFound = true;
        place.insertAfter = i;
      }
      continue;
    }
    if (!inSection) continue;
    if (parsed.kind == LineKind::Key) {
      if (firstSection) place.insertAfter = i;
      if (EqualNoCase(parsed.name, key)) {
        place.keyFound = true;
        place.keyLine = i;
        place.name = parsed.name;
        place.value = parsed.value;
        return place;
      }
    }
  }
  return place;
}

}  // namespace

std::vector<Entry> Entries(const std::string& data) {
  std::vector<Entry> entries;
  bool inSection = false;
  std::string section;
  for (const Line& line : SplitLines(data, ByteOrderMarkLength(data))) {
    ParsedLine parsed = Parse(data, line);
    if (parsed.kind == LineKind::Section) {
      inSection = true;
      section = parsed.name;
    } else if (parsed.kind == LineKind::Key && inSection) {
      entries.push_back(Entry{section, parsed.name, parsed.value});
    }
  }
  return entries;
}

const Entry* Find(const std::vector<Entry>& entries, const char* section, const char* key) {
  for (const Entry& e : entries) {
    if (EqualNoCase(e.key, key) && EqualNoCase(e.section, section)) return &e;
  }
  return nullptr;
}

std::string WithValue(const std::string& data, const char* section, const char* key,
                      const char* value) {
  if (value == nullptr) value = "";
  // A line break inside the value would split its line in two: the value
  // ends there, with the carriage returns in front of it. A carriage return
  // elsewhere splits nothing here and stays.
  size_t cut = std::strcspn(value, "\n");
  std::string text(value, cut);
  while (value[cut] == '\n' && !text.empty() && text.back() == '\r') text.pop_back();
  // Reading drops the blanks around a value and one pair of enclosing
  // double quotes: a value that would lose either goes inside quotes, so
  // that it reads back as it was written.
  if (!text.empty() && (IsBlank(text.front()) || IsBlank(text.back()) ||
                        (text.size() >= 2 && text.front() == '"' && text.back() == '"'))) {
    text = "\"" + text + "\"";
  }
  std::vector<Line> lines = SplitLines(data, ByteOrderMarkLength(data));
  std::string eol = "\r\n";
  if (!lines.empty() && lines[0].next > lines[0].end) {
    bool crlf = lines[0].end > lines[0].begin && data[lines[0].end - 1] == '\r';
    eol = crlf ? "\r\n" : "\n";
  }
  std::string keyLine = std::string(key) + "=" + text;

  Place place = Locate(data, lines, section, key);
  if (place.keyFound) {
    // The key line keeps its line ending and its place, and the key its
    // spelling ("dif_tt" stays "dif_tt", as the Windows functions leave
    // it); its own CR, when the file mixes endings, stays behind the value.
    const Line& line = lines[place.keyLine];
    size_t end = line.end;
    bool cr = end > line.begin && data[end - 1] == '\r';
    return data.substr(0, line.begin) + place.name + "=" + text + (cr ? "\r" : "") +
           data.substr(end);
  }
  if (place.sectionFound) {
    const Line& after = lines[place.insertAfter];
    bool unterminated = after.next == after.end;  // the file's last line, no line break
    return data.substr(0, after.next) + (unterminated ? eol : "") + keyLine + eol +
           data.substr(after.next);
  }
  std::string out = data;
  if (!out.empty() && out.back() != '\n') out += eol;
  out += "[" + std::string(section) + "]" + eol + keyLine + eol;
  return out;
}

}  // namespace quilmo::ini
