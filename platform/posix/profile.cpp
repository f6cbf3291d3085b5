// The profile functions on POSIX: a small INI reader and writer that reads
// the quilmo.ini files Windows users already have and changes keys in place,
// leaving every other byte of the file as it was. A save writes the whole
// file anew into a temporary file beside it and renames that into place,
// under a lock on the directory: readers see the old file or the new one,
// and two saves never lose each other's keys.
//
// The file is bytes (code page 932 on Windows, usually UTF-8 here); only
// ASCII letters are folded when section and key names are compared. A line
// is "[section]", "key=value", a ";" comment or anything else, which is kept
// and otherwise ignored. Blanks around names and values are dropped, and a
// value in matching double quotes loses them. Lines end in LF or CRLF; a
// rewritten file keeps the ending of its first line, a new file gets CRLF
// as Windows writes it.
#include "platform/profile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/replace.h"

namespace quilmo {

const char kPathSeparator = '/';

namespace {

enum class ReadResult { Ok, Missing, Unusable, Utf16 };

// The whole file. Missing when nothing is there (a first write creates it);
// Unusable for a directory or anything else that is not a readable regular
// file, which is never written over; Utf16 for a file that begins with the
// byte order mark of UTF-16LE (what Notepad may save), which this reader
// does not read and a save would destroy.
ReadResult ReadWholeFile(const char* path, std::string& out) {
  out.clear();
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Unusable;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadResult::Unusable;
  }
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return ReadResult::Unusable;
    }
    if (n == 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  if (out.compare(0, 2, "\xFF\xFE") == 0) return ReadResult::Utf16;
  return ReadResult::Ok;
}

// Whether this user may write the file: opened for writing, not truncated.
bool MayWrite(const std::string& path) {
  int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (probe < 0) return false;
  ::close(probe);
  return true;
}

// The file replaced whole by data: a temporary file beside it, renamed into
// place. An existing file keeps its mode, and is replaced only when this
// user may write it.
bool ReplaceWholeFile(const std::string& path, bool exists, const std::string& data) {
  mode_t mode = posix::NewFileMode();
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
  if (exists) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    if (!MayWrite(path)) return false;
    mode = st.st_mode & 07777;
    if (st.st_uid != ::geteuid()) uid = st.st_uid;
    if (st.st_gid != ::getegid()) gid = st.st_gid;
  }
  std::string temporary;
  int fd = posix::MakeTemporary(path, temporary);
  if (fd < 0) return false;
  if (!posix::WriteAll(fd, data.data(), data.size())) {
    posix::DiscardTemporary(fd, temporary);
    return false;
  }
  return posix::CommitTemporary(fd, temporary, path, mode, uid, gid);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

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
        place.value = parsed.value;
        return place;
      }
    }
  }
  return place;
}

uint32_t CopyOut(const char* text, size_t length, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  // A value stops at a NUL byte, as the C text it becomes would.
  const void* nul = std::memchr(text, '\0', length);
  if (nul != nullptr) length = static_cast<size_t>(static_cast<const char*>(nul) - text);
  if (length > size - 1) length = size - 1;
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return static_cast<uint32_t>(length);
}

// data with key in section set to value (see WriteProfileString).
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
    // The key line keeps its line ending and its place; its own CR, when
    // the file mixes endings, stays behind the value.
    const Line& line = lines[place.keyLine];
    size_t end = line.end;
    bool cr = end > line.begin && data[end - 1] == '\r';
    return data.substr(0, line.begin) + keyLine + (cr ? "\r" : "") + data.substr(end);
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

// The locks this process holds, by the device and inode of the locked
// directory: a second lock of the same directory only counts, since a
// second flock from this process would wait for the first for ever.
struct HeldLock {
  std::string key;
  int fd;
  int count;
};

std::vector<HeldLock>& HeldLocks() {
  static std::vector<HeldLock> held;
  return held;
}

}  // namespace

ProfileReading::ProfileReading(const char* path) {
  if (path == nullptr) return;
  path_ = path;
  std::string data;
  switch (ReadWholeFile(path, data)) {
    case ReadResult::Ok:
      state_ = ProfileState::Read;
      break;
    case ReadResult::Missing:
      state_ = ProfileState::Missing;
      break;
    case ReadResult::Unusable:
      state_ = ProfileState::Unreadable;
      break;
    case ReadResult::Utf16:
      state_ = ProfileState::Utf16;
      break;
  }
  if (state_ != ProfileState::Read) return;
  // Parsed once: a load asks for every key of the tables.
  bool inSection = false;
  std::string section;
  for (const Line& line : SplitLines(data, ByteOrderMarkLength(data))) {
    ParsedLine parsed = Parse(data, line);
    if (parsed.kind == LineKind::Section) {
      inSection = true;
      section = parsed.name;
    } else if (parsed.kind == LineKind::Key && inSection) {
      entries_.push_back(Entry{section, parsed.name, parsed.value});
    }
  }
}

uint32_t ProfileReading::Get(const char* section, const char* key, const char* def, char* buffer,
                             uint32_t size) const {
  if (def == nullptr) def = "";
  if (section != nullptr && key != nullptr) {
    // The first key of that name in any section of that name, as a write
    // finds it.
    for (const Entry& e : entries_) {
      if (EqualNoCase(e.key, key) && EqualNoCase(e.section, section)) {
        return CopyOut(e.value.data(), e.value.size(), buffer, size);
      }
    }
  }
  return CopyOut(def, std::strlen(def), buffer, size);
}

uint32_t ReadProfileString(const char* section, const char* key, const char* def, char* buffer,
                           uint32_t size, const char* path) {
  return ProfileReading(path).Get(section, key, def, buffer, size);
}

bool WriteProfileStrings(const ProfileValue* values, size_t count, const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  for (size_t i = 0; i < count; ++i) {
    if (values[i].section == nullptr || values[i].key == nullptr) return false;
  }
  ProfileLock lock;
  lock.Lock(path);
  // A link is written through to its file, which stays where it is.
  std::string target = posix::FollowLinks(path);
  std::string data;
  ReadResult read = ReadWholeFile(target.c_str(), data);
  if (read == ReadResult::Unusable || read == ReadResult::Utf16) return false;
  std::string out = data;
  for (size_t i = 0; i < count; ++i) {
    out = WithValue(out, values[i].section, values[i].key, values[i].value);
  }
  // Nothing changed: the file stays as it is, if it may be written at all.
  if (read == ReadResult::Ok && out == data) {
    return MayWrite(target);
  }
  return ReplaceWholeFile(target, read == ReadResult::Ok, out);
}

bool WriteProfileString(const char* section, const char* key, const char* value, const char* path) {
  ProfileValue one{section, key, value};
  return WriteProfileStrings(&one, 1, path);
}

bool ProfileLock::Lock(const char* path) {
  if (held_ || path == nullptr || path[0] == '\0') return false;
  std::string dir = posix::DirectoryOf(posix::FollowLinks(path));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  std::string key = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  for (HeldLock& h : HeldLocks()) {
    if (h.key == key) {
      ::close(fd);
      ++h.count;
      key_ = key;
      held_ = true;
      return true;
    }
  }
  int r;
  do {
    r = ::flock(fd, LOCK_EX);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    ::close(fd);
    return false;
  }
  HeldLocks().push_back(HeldLock{key, fd, 1});
  key_ = key;
  held_ = true;
  return true;
}

ProfileLock::~ProfileLock() {
  if (!held_) return;
  auto& held = HeldLocks();
  for (auto it = held.begin(); it != held.end(); ++it) {
    if (it->key != key_) continue;
    if (--it->count == 0) {
      ::close(it->fd);  // closing the last descriptor gives the lock up
      held.erase(it);
    }
    break;
  }
}

bool CurrentDirectory(char* buffer, uint32_t size) {
  return size > 0 && ::getcwd(buffer, size) != nullptr;
}

}  // namespace quilmo
