// Texts whatever their bytes, for the formats that take only valid Unicode:
// the JSON of the report and of dump, and the XML of the piano roll. A name
// that is no text of this system (Latin-1 "caf\xE9", code page 932 bytes on
// a UTF-8 system, a noncharacter) still makes a document every strict
// parser reads, and the bytes it was made of can still be seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quilmo {

// The characters of a text: read as this system's texts are (UTF-8 here,
// code page 932 on Windows); when that fails, as the other of the two; when
// both fail, every byte that starts no character of the first reading is
// U+FFFD. exact is true only when the first reading took every byte.
struct DecodedText {
  std::u32string chars;
  bool exact = true;
};
DecodedText DecodeText(const std::string& text);

// Bytes of a song's text, read as code page 932 character by character; a
// byte that starts no character is U+FFFD (exact false).
DecodedText DecodeCp932Text(const uint8_t* bytes, size_t n);

// One character of code page 932, one or two bytes; false when the bytes
// are none (a platform part: platform code pages differ in where they look).
bool Cp932CodePoint(const uint8_t* p, size_t n, char32_t& c);

// The length of the code page 932 character at p (n bytes left) by the
// ranges of its bytes alone: 1 for ASCII and half-width katakana, 2 for a
// lead byte (81-9F, E0-FC) with a trail byte (40-FC but 7F) after it, 0
// for a lone trail byte, a lead byte at the end and 80, A0, FD-FF.
size_t Cp932CharacterLength(const uint8_t* p, size_t n);

// c as UTF-8 at the end of out.
void AppendUtf8(std::string& out, char32_t c);

// One character of code page 932 (n bytes at p, a whole character) added
// to out as the console of this system shows it: UTF-8 here, the bytes
// themselves on Windows. False when it has no character there.
bool AppendCp932Character(std::string& out, const uint8_t* p, size_t n);

// A JSON string, quotes included. Quotes, backslashes, control characters
// and noncharacters are escaped; other characters are written as UTF-8 when
// the text was exact on this system and as \u escapes otherwise (a
// guessed reading, a Windows code page text), so that the document is
// valid UTF-8 wherever it goes.
std::string JsonQuote(const std::string& text);
std::string JsonQuote(const DecodedText& text);

// JsonQuote(DecodeCp932Text(bytes, n)) handed to put in pieces of about
// 64 KiB, so that a long text is never held whole.
void PutCp932JsonText(const uint8_t* bytes, size_t n,
                      const std::function<void(const std::string&)>& put);

// A JSON member for a name: "key": "TEXT", followed by
// , "keyBytes": "HEX" when the name was not an exact text, so that the
// bytes a file name is made of are never lost.
std::string JsonNameMember(const std::string& key, const std::string& name);

// Text for XML character data and attribute values, as UTF-8: markup
// escaped, and every character XML does not take (control characters,
// noncharacters, bytes of no character) as U+FFFD. exact, when given, is
// set false when anything was replaced or guessed.
std::string XmlText(const std::string& text, bool* exact = nullptr);

// The bytes as hex digits, two per byte ("636166E9").
std::string HexDigits(const std::string& bytes);

// Columns a text of this system takes on a terminal: the wide characters
// of Japanese take two.
size_t DisplayWidth(const std::string& text);

// True when the bytes are well-formed UTF-8 holding no noncharacter.
bool IsCleanUtf8(const char* data, size_t n);

}  // namespace quilmo
