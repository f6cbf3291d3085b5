/*
 * Reads bytes as UTF-8 or code page 932 into code points and writes those as JSON or XML text.
 * DecodeText tries one encoding on the whole text, then the other, and only then replaces
 * unreadable bytes one at a time. The exact flag is cleared as soon as the first encoding fails.
 * It then decides whether JsonNameMember adds the raw bytes in hex and, outside Windows, whether
 * JSON carries characters beyond ASCII as UTF-8 or as escapes.
 */
#include "text/valid_text.h"

#include <cstdio>

#ifdef _WIN32
#include "platform/win32/wide_path.h"
#endif

namespace quilmo {
namespace {

// The mask ignores the plane, so the last two code points of each one match, U+1FFFF as well as
// U+FFFF.
bool IsNoncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// One UTF-8 character at p (n bytes left): its length, 0 when the bytes are
// no well-formed character (overlong forms and surrogates included).
size_t Utf8Character(const uint8_t* p, size_t n, char32_t& c) {
  // Reads p[0] unchecked, so n must be at least 1; the loops that call this stop at the end of the
  // text.
  uint8_t b = p[0];
  if (b < 0x80) {
    c = b;
    return 1;
  }
  size_t length;
  char32_t min;
  // C0 and C1 could only begin overlong forms, and bytes above F4 only values past U+10FFFF, so
  // none of them is accepted as a lead byte.
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    c = b & 0x1F;
    min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    c = b & 0x0F;
    min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    c = b & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  if (n < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (p[i] & 0x3F);
  }
  // The minimum catches overlong forms that the lead byte lets through: E0 80 AF decodes to 0x2F,
  // below 0x800.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

// One character of code page 932 at p: its length, 0 when there is none.
size_t Cp932Character(const uint8_t* p, size_t n, char32_t& c) {
  uint8_t b = p[0];
  if (b < 0x80) {
    c = b;
    return 1;
  }
  if (b >= 0xA1 && b <= 0xDF) {  // half-width katakana
    // The katakana lie in the same order in both sets: 0xB1 becomes 0xFF61 + 0x10 = U+FF71.
    c = 0xFF61 + (b - 0xA1);
    return 1;
  }
  // The ranges only admit possible pairs; Cp932CodePoint decides whether the pair is assigned.
  // Where it always returns false, as in the browser's module, double-byte characters count as
  // unreadable.
  if (n >= 2 && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && p[1] >= 0x40 &&
      p[1] <= 0xFC && p[1] != 0x7F && Cp932CodePoint(p, 2, c)) {
    return 2;
  }
  return 0;
}

using Reader = size_t (*)(const uint8_t*, size_t, char32_t&);

// The whole text by one reader; false at the first byte it cannot read.
bool ReadAll(Reader read, const uint8_t* p, size_t n, std::u32string& out) {
  // Clearing first lets a second reader reuse the string that a failed one has partly filled.
  out.clear();
  for (size_t i = 0; i < n;) {
    char32_t c;
    size_t length = read(p + i, n - i, c);
    if (length == 0) return false;
    out += c;
    i += length;
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+3042 becomes E3 81 82.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendEscape(std::string& out, unsigned unit) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", unit & 0xFFFFu);
  out += buffer;
}

}  // namespace

DecodedText DecodeText(const std::string& text) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
#ifdef _WIN32
  // The order matters, since many byte sequences are valid in both encodings: the first reader
  // that gets through the whole text wins.
  const Reader first = Cp932Character, second = Utf8Character;
#else
  const Reader first = Utf8Character, second = Cp932Character;
#endif
  DecodedText d;
  if (ReadAll(first, p, n, d.chars)) {
#ifdef _WIN32
    // A name's stand-ins for characters outside the code page, as those.
    std::u32string real;
    for (char32_t c : d.chars) {
      // U+E000 to U+E757 is the private-use range that code page 932 gives to its user-defined
      // characters; other characters pass unchanged.
      if (c < 0xE000 || c > 0xE757) {
        real += c;
        continue;
      }
      std::wstring w = RealCharacter(static_cast<wchar_t>(c));
      // Two units are a surrogate pair and are joined into one code point: D83D DE00 gives 0x10000
      // + 0xF400 + 0x200 = U+1F600.
      real += w.size() == 2
                  ? 0x10000 + ((char32_t(w[0]) - 0xD800) << 10) + (char32_t(w[1]) - 0xDC00)
                  : char32_t(w[0]);
    }
    d.chars = real;
#endif
    return d;
  }
  // Stays false even when the second encoding reads everything, as the text is then not in the
  // expected one.
  d.exact = false;
  if (ReadAll(second, p, n, d.chars)) return d;
  d.chars.clear();
  for (size_t i = 0; i < n;) {
    char32_t c;
    size_t length = first(p + i, n - i, c);
    d.chars += length ? c : U'\xFFFD';
    // An unreadable byte advances by one only, so reading can resume at the very next byte.
    i += length ? length : 1;
  }
  return d;
}

// Unlike DecodeText, this does not try UTF-8: each byte that starts no character becomes U+FFFD
// and clears exact.
DecodedText DecodeCp932Text(const uint8_t* bytes, size_t n) {
  DecodedText d;
  for (size_t i = 0; i < n;) {
    char32_t c;
    size_t length = Cp932Character(bytes + i, n - i, c);
    if (length == 0) d.exact = false;
    d.chars += length ? c : U'\xFFFD';
    i += length ? length : 1;
  }
  return d;
}

namespace {

// One character of a JSON string.
void AppendJsonCharacter(std::string& out, char32_t c, bool asUtf8) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
  }
  if (c < 0x20 || c == 0x7F) {
    AppendEscape(out, c);
  } else if (c < 0x80 || (asUtf8 && !IsNoncharacter(c))) {
    AppendUtf8(out, c);
  } else if (c < 0x10000) {
    AppendEscape(out, c);
  } else {
    AppendEscape(out, 0xD800 + ((c - 0x10000) >> 10));
    AppendEscape(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
  }
}

}  // namespace

std::string JsonQuote(const DecodedText& text) {
#ifdef _WIN32
  const bool asUtf8 = false;  // the console's code page is no UTF-8
#else
  const bool asUtf8 = text.exact;
#endif
  std::string out = "\"";
  for (char32_t c : text.chars) AppendJsonCharacter(out, c, asUtf8);
  return out + "\"";
}

void PutCp932JsonText(const uint8_t* bytes, size_t n,
                      const std::function<void(const std::string&)>& put) {
  // Whether every byte starts a character decides how the others are
  // written: known before the first of them is.
  bool exact = true;
  // A length of 0 does not advance i, but it clears exact and so ends the loop.
  for (size_t i = 0; i < n && exact;) {
    char32_t c;
    size_t length = Cp932Character(bytes + i, n - i, c);
    exact = length != 0;
    i += length;
  }
#ifdef _WIN32
  const bool asUtf8 = false;  // the console's code page is no UTF-8
#else
  const bool asUtf8 = exact;
#endif
  std::string out = "\"";
  for (size_t i = 0; i < n;) {
    char32_t c;
    size_t length = Cp932Character(bytes + i, n - i, c);
    AppendJsonCharacter(out, length ? c : U'\xFFFD', asUtf8);
    i += length ? length : 1;
    // Checked between characters, so a piece never ends inside an escape or a UTF-8 sequence.
    if (out.size() >= (64u << 10)) {
      put(out);
      out.clear();
    }
  }
  // Runs for empty input too, which gives a pair of quotes.
  put(out + "\"");
}

std::string JsonQuote(const std::string& text) { return JsonQuote(DecodeText(text)); }

std::string JsonNameMember(const std::string& key, const std::string& name) {
  DecodedText d = DecodeText(name);
  std::string out = JsonQuote(key) + ": " + JsonQuote(d);
  // The hex is of the original bytes, so the name can be recovered although its text is not exact.
  if (!d.exact) out += ", " + JsonQuote(key + "Bytes") + ": \"" + HexDigits(name) + "\"";
  return out;
}

std::string XmlText(const std::string& text, bool* exact) {
  DecodedText d = DecodeText(text);
  bool clean = d.exact;
  std::string out;
  for (char32_t c : d.chars) {
    switch (c) {
      case '&':
        out += "&amp;";
        // This continues the for loop, not the switch, and so skips the check and the append
        // below.
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      case '\'':
        out += "&apos;";
        continue;
    }
    // Of the control characters only tab and line feed pass; a carriage return becomes U+FFFD and
    // makes the result inexact.
    bool allowed = c >= 0x20 ? c != 0x7F && !IsNoncharacter(c) : c == '\t' || c == '\n';
    if (!allowed) clean = false;
    AppendUtf8(out, allowed ? c : U'\xFFFD');
  }
  if (exact != nullptr) *exact = clean;
  return out;
}

std::string HexDigits(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Stricter than well-formed UTF-8, as noncharacters are refused as well; empty input passes.
bool IsCleanUtf8(const char* data, size_t n) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n;) {
    char32_t c;
    size_t length = Utf8Character(p + i, n - i, c);
    if (length == 0 || IsNoncharacter(c)) return false;
    i += length;
  }
  return true;
}

}  // namespace quilmo
