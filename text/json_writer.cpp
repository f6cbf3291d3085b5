/*
 * Appends JSON to one buffer and keeps a stack of the open containers to decide what separates
 * their items. A value or key first passes through Item, which writes the comma, blank or line
 * break due, and most values then call Spill, which empties a full buffer into the sink. Begin and
 * End calls must pair up, since End pops the stack without checking it. With a sink, Finish has to
 * come last, or the tail of the text stays in the buffer.
 */
#include "text/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "text/valid_text.h"

namespace quilmo {
namespace {

constexpr size_t kPiece = 64u << 10;

bool ByLines(JsonLayout layout) {
  return layout == JsonLayout::Lines || layout == JsonLayout::LinesClosedAtLast;
}

// A text of plain printable ASCII needs no reading: quoted as it is, as
// JsonQuote would quote it.
bool Plain(std::string_view name) {
  for (char c : name) {
    // Bytes from 0x80 up fail on either kind of char: negative when it is signed, above 0x7E when
    // it is not.
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
  }
  return true;
}

// A whole number in decimal digits, into buffer.
template <typename Number>
std::string_view Digits(char (&buffer)[24], Number n) {
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
  return std::string_view(buffer, static_cast<size_t>(end - buffer));
}

}  // namespace

size_t JsonWriter::ItemIndent() const {
  if (open_.empty()) return 0;
  const Open& o = open_.back();
  return ByLines(o.layout) ? o.base + 2 : o.base;
}

void JsonWriter::Indent(size_t columns) { out_.append(columns, ' '); }

void JsonWriter::Item() {
  // The key already wrote the separator and was counted as the item, so its value adds neither.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (open_.empty()) return;
  Open& o = open_.back();
  if (o.items > 0) out_ += ',';
  if (ByLines(o.layout) && !sameLine_) {
    out_ += '\n';
    Indent(o.base + 2);
  } else if (o.items > 0 && o.layout != JsonLayout::Tight) {
    out_ += ' ';
  }
  ++o.items;
  sameLine_ = false;
}

void JsonWriter::Spill() {
  if (put_ && out_.size() >= kPiece) {
    put_(out_);
    out_.clear();
  }
}

void JsonWriter::Begin(char bracket, JsonLayout layout) {
  // Item comes before the push so that the comma is counted in the parent. The base is also the
  // parent's: an array by lines inside an outermost object by lines gets base 2, its items stand
  // at 4 and its closing bracket at 2.
  Item();
  const size_t base = ItemIndent();
  open_.push_back(Open{layout, base});
  out_ += bracket;
}

void JsonWriter::End(char bracket) {
  const Open o = open_.back();
  open_.pop_back();
  // Without items the line break is left out, which keeps an empty container as {} or [].
  if (o.items > 0 && o.layout == JsonLayout::Lines) {
    out_ += '\n';
    Indent(o.base);
  }
  out_ += bracket;
  Spill();
}

void JsonWriter::BeginObject(JsonLayout layout) { Begin('{', layout); }
void JsonWriter::EndObject() { End('}'); }
void JsonWriter::BeginArray(JsonLayout layout) { Begin('[', layout); }
void JsonWriter::EndArray() { End(']'); }

void JsonWriter::Quoted(std::string_view text) {
  if (Plain(text)) {
    out_ += '"';
    out_ += text;
    out_ += '"';
  } else {
    out_ += JsonQuote(std::string(text));
  }
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  Item();
  Quoted(name);
  out_ += ": ";
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::SameLine() {
  sameLine_ = true;
  return *this;
}

void JsonWriter::String(std::string_view text) {
  Item();
  Quoted(text);
  Spill();
}

void JsonWriter::Int(int64_t n) {
  // The longest 64-bit values, signed or unsigned, take 20 characters, so to_chars has room.
  char buffer[24];
  Raw(Digits(buffer, n));
}

void JsonWriter::Unsigned(uint64_t n) {
  char buffer[24];
  Raw(Digits(buffer, n));
}

void JsonWriter::Real(double x) {
  if (!std::isfinite(x)) return Raw("0");
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", x);
  Raw(buffer);
}

void JsonWriter::Bool(bool value) { Raw(value ? "true" : "false"); }

void JsonWriter::Null() { Raw("null"); }

void JsonWriter::Raw(std::string_view json) {
  Item();
  out_ += json;
  Spill();
}

void JsonWriter::Cp932Text(const uint8_t* bytes, size_t n) {
  Item();
  // Spill after each piece keeps the buffer from collecting the whole text.
  PutCp932JsonText(bytes, n, [this](const std::string& piece) {
    out_ += piece;
    Spill();
  });
}

void JsonWriter::ByteArray(const uint8_t* bytes, size_t n) {
  Item();
  out_ += '[';
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) out_ += ',';
    const unsigned b = bytes[i];
    // Leading zeros are skipped but inner ones kept: 205 gives 2, then 20 % 10 = 0, then 5, while
    // 7 gives one digit.
    if (b >= 100) out_ += static_cast<char>('0' + b / 100);
    if (b >= 10) out_ += static_cast<char>('0' + b / 10 % 10);
    out_ += static_cast<char>('0' + b % 10);
    Spill();
  }
  out_ += ']';
  Spill();
}

void JsonWriter::NameMember(const std::string& key, const std::string& name) {
  // One Item call covers both members, because JsonNameMember writes the comma between them
  // itself.
  Item();
  out_ += JsonNameMember(key, name);
  Spill();
}

void JsonWriter::Finish() {
  out_ += '\n';
  if (put_) {
    put_(out_);
    out_.clear();
  }
}

}  // namespace quilmo
