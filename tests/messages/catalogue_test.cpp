// The message catalogue as a whole: every id has two forms that take the
// same arguments, the English in ASCII, the Japanese in Japanese; and the
// texts the Windows program shows in its boxes are the ones it always
// showed.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/support/japanese_run.h"

namespace quilmo::test {
namespace {

// The conversions of a printf format, by their letter: "%zu (0x%zX): %s"
// gives "uXs"; "%%" is none.
std::string Conversions(const char* format) {
  std::string out;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p != '\0' && std::strchr("-+ #0123456789.*hlzjt", *p) != nullptr) ++p;
    if (*p == '\0') break;
    out += *p;
  }
  return out;
}

bool Ascii(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  }
  return true;
}

// Lower-case words of three letters or more outside the names of the
// program and its options: English prose.
bool HasEnglishWord(const char* text) {
  std::string word;
  for (const char* p = text;; ++p) {
    const char c = *p;
    if (c >= 'a' && c <= 'z') {
      word += c;
      continue;
    }
    const bool named = p - static_cast<std::ptrdiff_t>(word.size()) > text &&
                       std::strchr("-.$%/", *(p - word.size() - 1)) != nullptr;
    if (word.size() >= 3 && !named && word != "quilmo") return true;
    word.clear();
    if (c == '\0') return false;
  }
}

std::vector<MsgId> AllIds() {
  std::vector<MsgId> ids;
  for (size_t i = 0; i < static_cast<size_t>(MsgId::kCount); ++i) {
    ids.push_back(static_cast<MsgId>(i));
  }
  return ids;
}

TEST(Catalogue, EveryIdHasAnEnglishAndAJapaneseFormThatTakeTheSameArguments) {
  for (MsgId id : AllIds()) {
    SCOPED_TRACE(MessageName(id));
    const char* en = Text(id, Language::English);
    const char* ja = Text(id, Language::Japanese);
    ASSERT_NE(en[0], '\0');
    ASSERT_NE(ja[0], '\0');
    EXPECT_TRUE(Ascii(en)) << en;
    // A box text names its file where the English line leaves it to the
    // prefix: one "%s" more, in front.
    const std::string e = Conversions(en), j = Conversions(ja);
    EXPECT_TRUE(e == j || (e.empty() && j == "s")) << en << " / " << ja;
  }
}

TEST(Catalogue, TheJapaneseFormsAreJapanese) {
  for (MsgId id : AllIds()) {
    SCOPED_TRACE(MessageName(id));
    const char* en = Text(id, Language::English);
    const char* ja = Text(id, Language::Japanese);
    // Either Japanese characters, or no English prose at all (a suffix
    // like " [y/N] ", a name like "quilmo(1)").
    if (Ascii(ja)) {
      EXPECT_FALSE(HasEnglishWord(ja)) << ja;
      EXPECT_STREQ(en, ja);
    } else {
      EXPECT_STRNE(en, ja);
    }
  }
}

TEST(Catalogue, TheWindowsProgramShowsItsOwnTexts) {
  struct Case {
    MsgId id;
    const char* file;
    const char* box;
  };
  const Case cases[] = {
      {MsgId::SameName, "a.mid", "入力と出力ファイル名が同じ為 無視します"},
      {MsgId::InputOpen, "a.mid", "入力ファイル\"a.mid\"が開けない!"},
      {MsgId::Overwrite, "o.fem", "出力ファイル\"o.fem\"がすでに存在します。\n上書きしますか?"},
      {MsgId::OutputOpen, "o.fem", "出力ファイル\"o.fem\"が開けない!"},
      {MsgId::TooManyTracks, "a.mid", "トラックオーバー!!"},
      {MsgId::Truncated, "a.mid",
       "入力ファイル\"a.mid\"は途中で切れています。読めた部分だけ変換しました。"},
      {MsgId::OutputWrite, "o.fem", "出力ファイル\"o.fem\"が書けない!"},
      {MsgId::NotSmf, "a.mid", "入力ファイル\"a.mid\"はスタンダードMIDIファイルではありません。"},
      {MsgId::NoMemory, "a.mid", "メモリ確保失敗！"},
      {MsgId::DirectoryFailed, "out", "ディレクトリ作成失敗！"},
      {MsgId::PathTooLong, "C:\\a%s.mid", "ファイル名\"C:\\a%s.mid\"が長すぎる為 無視します"},
      {MsgId::SettingsUnwritable, "quilmo.ini",
       "設定ファイル\"quilmo.ini\"に書き込めません。設定は保存されませんでした。"},
      {MsgId::FileNamesMissing, "", "ファイル名の指定が不足です。"},
      {MsgId::TopNameRule, "", "追加文字は英数字,_,- から成る後部に数字がある5文字。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(MessageName(c.id));
    EXPECT_EQ(BoxText(Msg(c.id, c.file, 2)), c.box);
  }
}

#ifndef _WIN32
// In a process of its own, which has said nothing yet: the language the
// environment gives at the first message holds for every later line, also
// when the environment changes on the way.
TEST(Catalogue, TheLanguageOfTheRunIsOneForTheWholeRun) {
  ExpectTrueInJapaneseRun([] {
    const std::string first = Text(MsgId::InputOpen);
    ::setenv("LC_ALL", "C", 1);
    ::setenv("LANG", "C", 1);
    const bool same = Text(MsgId::InputOpen) == first && RunLanguage() == Language::Japanese;
    return first == Text(MsgId::InputOpen, Language::Japanese) && same;
  });
}
#else
TEST(Catalogue, TheWindowsProgramsSpeakJapaneseWhateverTheEnvironment) {
  ::_putenv("LC_ALL=C");
  ::_putenv("LANG=C");
  EXPECT_EQ(RunLanguage(), Language::Japanese);
}
#endif

}  // namespace
}  // namespace quilmo::test
