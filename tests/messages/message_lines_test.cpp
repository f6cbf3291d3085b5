// A message as a line, in a Japanese run, where a box's text names its
// file and a line's must not: the line names the file once, in front.
#include "messages/message_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/japanese_run.h"

namespace quilmo::test {
namespace {

// The first line that differs from its expected text; empty when none.
std::string FirstWrongLine() {
  struct Case {
    std::string got;
    const char* want;
  };
  const Case cases[] = {
      {Line(Msg(MsgId::InputOpen, "a.mid", kIsDirectory)),
       "quilmo: a.mid: 入力ファイルを開けません: ディレクトリです"},
      {Line(Message{MsgId::TooManyTracks, "-", 0, 70}),
       "quilmo: 標準入力: トラックオーバー!!: 70 トラック (最大 64)"},
      {Line(Msg(MsgId::Overwrite, "o.mid")),
       "quilmo: o.mid: 出力ファイルがすでに存在します。上書きしますか?"},
      {Line(Msg(MsgId::NoMemory)), "quilmo: メモリ確保失敗！"},
      {What(Msg(MsgId::NotSmf, "-")), "スタンダードMIDIファイルではありません"},
      {Line("-", "w"), "quilmo: 標準入力: w"},
      {Line("x"), "quilmo: x"},
  };
  for (const Case& c : cases) {
    if (c.got != c.want) return c.got + " (expected " + c.want + ")";
  }
  return std::string();
}

#ifndef _WIN32
TEST(MessageLines, NameTheFileOnceInFrontInTheRunsLanguage) {
  ExpectTrueInJapaneseRun([] {
    const std::string wrong = FirstWrongLine();
    if (!wrong.empty()) std::fputs(wrong.c_str(), stderr);
    return wrong.empty();
  });
}
#else
TEST(MessageLines, NameTheFileOnceInFrontInTheRunsLanguage) { EXPECT_EQ(FirstWrongLine(), ""); }
#endif

}  // namespace
}  // namespace quilmo::test
