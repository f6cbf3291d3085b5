// Texts of any bytes as JSON and XML: what each reading gives on this
// system (UTF-8 here, code page 932 on Windows, where the Wine run checks
// it) and when the bytes are kept beside it.
#include "text/valid_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quilmo {
namespace {

#ifdef _WIN32
const bool kWindows = true;
#else
const bool kWindows = false;
#endif

struct JsonCase {
  const char* bytes;
  const char* posix;    // JsonNameMember("n", bytes) here
  const char* windows;  // and on Windows
};

TEST(ValidText, NamesOfAnyBytesAsJson) {
  const JsonCase cases[] = {
      {"abc", "\"n\": \"abc\"", "\"n\": \"abc\""},
      {"a\"b\\c\n\x01\x7f", "\"n\": \"a\\\"b\\\\c\\n\\u0001\\u007f\"",
       "\"n\": \"a\\\"b\\\\c\\n\\u0001\\u007f\""},
      // UTF-8 "é": as it is here; two half-width katakana in code page 932.
      {"\xC3\xA9", "\"n\": \"\xC3\xA9\"", "\"n\": \"\\uff83\\uff69\""},
      // Latin-1 "café": no text of either reading.
      {"caf\xE9", "\"n\": \"caf\\ufffd\", \"nBytes\": \"636166E9\"",
       "\"n\": \"caf\\ufffd\", \"nBytes\": \"636166E9\""},
      // Code page 932 "テ": a guess here, the system's own text there.
      {"\x83\x65", "\"n\": \"\\u30c6\", \"nBytes\": \"8365\"", "\"n\": \"\\u30c6\""},
      // U+FFFE and U+1FFFF in UTF-8: noncharacters, escaped.
      {"\xEF\xBF\xBE\xF0\x9F\xBF\xBF", "\"n\": \"\\ufffe\\ud83f\\udfff\"",
       "\"n\": \"\\ufffe\\ud83f\\udfff\", \"nBytes\": \"EFBFBEF09FBFBF\""},
  };
  for (const JsonCase& c : cases) {
    EXPECT_EQ(JsonNameMember("n", c.bytes), kWindows ? c.windows : c.posix) << c.bytes;
  }
}

TEST(ValidText, XmlTakesOnlyItsCharacters) {
  bool exact = false;
  EXPECT_EQ(XmlText("<a&b>\"'", &exact), "&lt;a&amp;b&gt;&quot;&apos;");
  EXPECT_TRUE(exact);
  for (const char* bad : {"a\x01" "b", "a\xEF\xBF\xBF" "b", "a\xFF" "b"}) {
    EXPECT_EQ(XmlText(bad, &exact), "a\xEF\xBF\xBD" "b") << bad;
    EXPECT_FALSE(exact) << bad;
  }
}

TEST(ValidText, SongTextsAreCodePage932) {
  const uint8_t text[] = {0x83, 0x65, 0xB1, 0x82};  // テ, ｱ, a lead byte at the end
  DecodedText d = DecodeCp932Text(text, sizeof text);
  EXPECT_EQ(d.chars, std::u32string(U"\u30C6\uFF71\uFFFD"));
  EXPECT_FALSE(d.exact);
  EXPECT_TRUE(IsCleanUtf8("caf\xC3\xA9", 5));
  EXPECT_FALSE(IsCleanUtf8("\xEF\xBF\xBE", 3));
  EXPECT_FALSE(IsCleanUtf8("\xC0\xAF", 2));
}

}  // namespace
}  // namespace quilmo
