// JSON read the strictest way (RFC 8259): one value and nothing after it
// but blanks, UTF-8 holding no noncharacter, no raw control character in a
// string, every escape well-formed and surrogates only in pairs. For the
// fuzz targets of the writers: whatever a document says, a parser that
// takes no liberties must take it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quilmo::fuzz {

// Recursive descent over one string: a cursor walks the text, and each grammar method moves it
// past what it accepts or returns false, which unwinds all its callers to Check. Value looks at
// one byte to pick the method, and Object and Array call back into Value one level deeper. Object,
// Array and String are entered with the cursor on their opening character and skip it untested.
// Nothing is built from the text; the only result is the message of the first fault.
class StrictJson {
 public:
  // "" when text is such a document, else what is wrong and where.
  static std::string Check(const std::string& text) {
    StrictJson j(text);
    j.Blank();
    if (!j.Value(0)) return j.error_;
    j.Blank();
    if (j.at_ != text.size()) j.Fail("something after the value");
    return j.error_;
  }

 private:
  explicit StrictJson(const std::string& text) : s_(text) {}

  bool Fail(const char* what) {
    // The first message wins, since it is the most precise: after Hex4 has failed inside a
    // surrogate pair, String's own Fail only passes the false on.
    if (error_.empty()) error_ = std::string(what) + " at byte " + std::to_string(at_);
    return false;
  }
  // The cast keeps bytes from 0x80 up positive, so that -1 can mean nothing but the end of the
  // text.
  int Peek() const { return at_ < s_.size() ? static_cast<unsigned char>(s_[at_]) : -1; }
  void Blank() {
    while (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r') ++at_;
  }
  bool Take(char c) {
    if (Peek() != static_cast<unsigned char>(c)) return false;
    ++at_;
    return true;
  }
  bool Word(const char* w) {
    for (const char* p = w; *p; ++p) {
      // The cursor stays on the first letter that differs, so "nul" is reported at byte 3.
      if (!Take(*p)) return Fail("a bad literal");
    }
    return true;
  }

  bool Value(int depth) {
    // Bounds the recursion, and so the stack. The outermost value has depth 0, so 513 nested
    // arrays pass and a 514th fails.
    if (depth > 512) return Fail("nesting too deep");
    switch (Peek()) {
      case '{':
        return Object(depth);
      case '[':
        return Array(depth);
      case '"':
        return String();
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default:
        // Any other byte, and the end of the text, ends up here and fails as "no value".
        return Number();
    }
  }

  bool Object(int depth) {
    ++at_;
    Blank();
    // The empty object is accepted only here; after a comma the loop insists on a name, so a
    // trailing comma fails.
    if (Take('}')) return true;
    for (;;) {
      Blank();
      if (Peek() != '"') return Fail("a member without a quoted name");
      if (!String()) return false;
      Blank();
      if (!Take(':')) return Fail("a member without ':'");
      Blank();
      if (!Value(depth + 1)) return false;
      Blank();
      if (Take('}')) return true;
      if (!Take(',')) return Fail("an object without ',' or '}'");
    }
  }

  bool Array(int depth) {
    ++at_;
    Blank();
    if (Take(']')) return true;
    for (;;) {
      Blank();
      if (!Value(depth + 1)) return false;
      Blank();
      if (Take(']')) return true;
      if (!Take(',')) return Fail("an array without ',' or ']'");
    }
  }

  bool Digits() {
    size_t from = at_;
    while (Peek() >= '0' && Peek() <= '9') ++at_;
    return at_ > from;
  }

  bool Number() {
    Take('-');
    if (Take('0')) {
      // "0", "-0" and "0.5" pass, "01" does not.
      if (Peek() >= '0' && Peek() <= '9') return Fail("a number with a leading zero");
    } else if (!Digits()) {
      return Fail("no value");
    }
    if (Take('.') && !Digits()) return Fail("a number without digits after '.'");
    if (Take('e') || Take('E')) {
      if (!Take('+')) Take('-');
      if (!Digits()) return Fail("a number without digits in its exponent");
    }
    return true;
  }

  static bool Noncharacter(uint32_t c) {
    // The second test matches the last two code points of every plane: 0x1FFFF & 0xFFFE is 0xFFFE.
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
  }

  bool Hex4(uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
      int c = Peek();
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return Fail("a \\u escape without four hex digits");
      v = v * 16 + static_cast<uint32_t>(d);
      ++at_;
    }
    return true;
  }

  // One UTF-8 character from at_; false when it is ill-formed.
  bool Utf8(uint32_t& c) {
    int b = Peek();
    // C0 and C1 could only start overlong forms, and F5 upwards would exceed 0x10FFFF.
    size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                             : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n == 0 || at_ + n > s_.size()) return Fail("a byte that starts no UTF-8 character");
    // The shifted mask drops the length bits of the lead byte. E2 82 AC has n = 3 and mask 0x0F,
    // so c goes 0x2, 0x82, 0x20AC.
    c = n == 1 ? static_cast<uint32_t>(b) : static_cast<uint32_t>(b) & (0x7Fu >> n);
    for (size_t i = 1; i < n; ++i) {
      unsigned char t = static_cast<unsigned char>(s_[at_ + i]);
      if ((t & 0xC0) != 0x80) return Fail("a UTF-8 character cut short");
      c = (c << 6) | (t & 0x3Fu);
    }
    static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      return Fail("an overlong or surrogate UTF-8 character");
    }
    at_ += n;
    return true;
  }

  bool String() {
    ++at_;
    for (;;) {
      int b = Peek();
      if (b < 0) return Fail("a string without its end");
      if (b == '"') {
        ++at_;
        return true;
      }
      if (b < 0x20) return Fail("a raw control character in a string");
      if (b == '\\') {
        ++at_;
        int e = Peek();
        // At the end of the text this steps one past it, which is harmless because e is then -1
        // and fails below.
        ++at_;
        if (e == 'u') {
          uint32_t v;
          if (!Hex4(v)) return false;
          if (v >= 0xDC00 && v <= 0xDFFF) return Fail("a lone low surrogate");
          if (v >= 0xD800 && v <= 0xDBFF) {
            uint32_t low;
            // Hex4 must run before low is compared, as it is what sets it. D83D followed by DE00
            // passes.
            if (!Take('\\') || !Take('u') || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) {
              return Fail("a high surrogate without its low one");
            }
          }
        } else if (e < 0 || std::string("\"\\/bfnrt").find(static_cast<char>(e)) ==
                                std::string::npos) {
          return Fail("an unknown escape");
        }
        continue;
      }
      uint32_t c = 0;
      if (!Utf8(c)) return false;
      if (Noncharacter(c)) return Fail("a raw noncharacter");
    }
  }

  // A reference, so the text must outlive the checker, as it does within Check.
  const std::string& s_;
  size_t at_ = 0;
  std::string error_;
};

}  // namespace quilmo::fuzz
