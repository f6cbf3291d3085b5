// The help's columns, worked out by hand: a word that would reach column 80
// starts the next line at the indentation, Japanese characters count two
// columns, and a left column too wide puts its text on the next line.
#include "text/columns.h"

#include <gtest/gtest.h>

#include <string>

namespace quilmo {
namespace {

TEST(Columns, WordsFoldBeforeColumn80AndWideCharactersCountTwo) {
  const std::string a(50, 'a'), b(28, 'b'), c(29, 'c');
  // 50 + 1 + 28 = 79 columns fit; 50 + 1 + 29 do not.
  EXPECT_EQ(FoldWords(a + " " + b, 0), a + " " + b + "\n");
  EXPECT_EQ(FoldWords(a + " " + c, 0), a + "\n" + c + "\n");
  EXPECT_EQ(FoldWords(a + " " + c, 4), a + "\n    " + c + "\n");
  // 25 kana take 50 columns: 25 + 1 + 4 more letters reach 80.
  std::string kana;
  // In the program's own code page: UTF-8 here, code page 932 on Windows.
  for (int i = 0; i < 25; ++i) kana += "あ";
  EXPECT_EQ(FoldWords(kana + " " + b, 0), kana + " " + b + "\n");
  EXPECT_EQ(FoldWords(kana + " " + c, 0), kana + "\n" + c + "\n");
}

TEST(Columns, TheTextStandsAtColumn25OrOnTheNextLine) {
  EXPECT_EQ(ColumnRow("-q, --quiet", "print errors only"),
            "  -q, --quiet" + std::string(12, ' ') + "print errors only\n");
  const std::string wide = "--report-json FILE, --x";  // 2 + 23 = 25: no room left
  EXPECT_EQ(ColumnRow(wide, "the report"),
            "  " + wide + "\n" + std::string(25, ' ') + "the report\n");
  const std::string words(60, 'w');
  EXPECT_EQ(ColumnRow("-h", "help " + words),
            "  -h" + std::string(21, ' ') + "help\n" + std::string(25, ' ') + words + "\n");
}

}  // namespace
}  // namespace quilmo
