// The conversion job on real files: the same-name test, the overwrite
// question, the inputs it refuses, what a broken or cut-short input leaves.
#include <chrono>
#include <cstring>

#include "tests/engine/job_fixture.h"

namespace quilmo::test {
namespace {

// Drives whole conversions through real files and checks three things after each: the return
// value, the messages shown and what is left on disk. A run that refuses its input or gets no
// consent returns -1 and must leave an existing output as it was. Comparing the full message list
// also proves that no extra question was asked.
TEST_F(Job, ConvertsAndOverwritesOnlyAfterYes) {
  std::string in = Path("song.mid"), out = Path("song.fem");
  Write(in, song_);
  RecordingPrompt quiet;
  ASSERT_EQ(Run(in, out, quiet), 0);
  EXPECT_TRUE(quiet.shown.empty());
  EXPECT_EQ(RenderOutput(Read(out)), "0: 90 3C 64\n480: 80 3C 00\n480: FF 2F 00\n");

  Bytes before = {1, 2, 3};
  Write(out, before);
  RecordingPrompt no(false);
  EXPECT_EQ(Run(in, out, no), -1);
  EXPECT_EQ(no.shown, std::vector<std::string>{"?出力ファイル\"" + out +
                                               "\"がすでに存在します。\n上書きしますか?"});
  EXPECT_EQ(Read(out), before);

  RecordingPrompt yes(true);
  EXPECT_EQ(Run(in, out, yes), 0);
  EXPECT_EQ(yes.shown.size(), 1u);
  EXPECT_EQ(RenderOutput(Read(out)), "0: 90 3C 64\n480: 80 3C 00\n480: FF 2F 00\n");
  EXPECT_EQ(Read(in), song_);
}

TEST_F(Job, RefusesInputsItCannotOpen) {
  std::string out = Path("out.fem");
  fs::create_directory(Path("folder"));
  for (const char* name : {"missing.mid", "folder"}) {
    SCOPED_TRACE(name);
    RecordingPrompt prompt(true);
    EXPECT_EQ(Run(Path(name), out, prompt), -1);
    // The prompt would say yes to a question, yet the one message is the error: consent does not
    // help an input that cannot be opened.
    EXPECT_EQ(prompt.shown,
              std::vector<std::string>{"入力ファイル\"" + Path(name) + "\"が開けない!"});
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(Job, RefusesItsInputAsItsOutput) {
  std::string in = Path("song.mid");
  Write(in, song_);
  RecordingPrompt same;
  EXPECT_EQ(Run(in, in, same), -1);
  // The output exists here, being the input itself, so this single message shows that the
  // same-file test comes before the overwrite question.
  EXPECT_EQ(same.shown, std::vector<std::string>{"入力と出力ファイル名が同じ為 無視します"});
  EXPECT_EQ(Read(in), song_);
}

TEST_F(Job, BrokenInputsAreReportedAndWriteNothing) {
  Bytes badHeader = song_;
  // Byte 4 is the high byte of the big-endian header length, which turns 6 into 0x01000006.
  badHeader[4] = 1;
  // One more than the 64 tracks the converter accepts; the tracks are empty because the count
  // alone must cause the refusal.
  Bytes tooMany = Smf(std::vector<Bytes>(65, Bytes{}));
  Bytes otherChunk = song_;
  // The first chunk's type starts at byte 14, after 8 bytes of chunk header and 6 of header data.
  std::memcpy(&otherChunk[14], "MTrx", 4);
  const std::string notSmf =
      "入力ファイル\"" + Path("broken.mid") + "\"はスタンダードMIDIファイルではありません。";
  struct Row {
    const char* name;
    Bytes input;
    std::string shown;
  } rows[] = {
      {"header", badHeader, notSmf},
      {"65 tracks", tooMany, "トラックオーバー!!"},
      {"empty file", Bytes{}, notSmf},
      {"no track chunk", otherChunk, notSmf},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string in = Path("broken.mid"), out = Path("broken.fem");
    Write(in, r.input);
    // No output made, and an existing one kept byte for byte.
    fs::remove(out);
    RecordingPrompt prompt;
    EXPECT_EQ(Run(in, out, prompt), -1);
    EXPECT_EQ(prompt.shown, std::vector<std::string>{r.shown});
    EXPECT_FALSE(fs::exists(out));
    Bytes before = {1, 2, 3};
    Write(out, before);
    RecordingPrompt yes(true);
    EXPECT_EQ(Run(in, out, yes), -1);
    // Only the last message is compared, since the overwrite question may come before the error
    // when an output exists.
    EXPECT_EQ(yes.shown.back(), r.shown);
    EXPECT_EQ(Read(out), before);
    // The two entries are the input and the kept output.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2)
        << "a temporary file was left behind";
  }
}

// Every job reads the header once and hands its facts on before it says
// anything of the file (the overwrite question included), whether it opens
// the file or was given the song, and whatever the header turns out to be.
TEST_F(Job, HandsTheHeaderOnOnceBeforeAnyMessage) {
  Bytes format2 = song_;
  format2[9] = 2;
  format2[12] = 0xE7;  // SMPTE: 25 frames of 40 ticks
  format2[13] = 0x28;
  Bytes badLength = song_;
  badLength[4] = 1;
  struct Row {
    const char* name;
    Bytes input;
    bool whole, taken;
    uint16_t format, division;
  } rows[] = {
      {"song", song_, true, true, 1, 480},
      {"format 2, SMPTE", format2, true, true, 2, 0xE728},
      {"header length", badLength, true, false, 1, 480},
      {"cut in the header", Bytes(song_.begin(), song_.begin() + 13), false, false, 0, 0},
  };
  for (const Row& r : rows) {
    for (bool given : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + (given ? ", given" : ", from the file"));
      const std::string in = Path("in.mid"), out = Path("out.fem");
      Write(in, r.input);
      Write(out, Bytes{1});
      RecordingPrompt prompt(true);
      std::vector<SongHeader> headers;
      ConversionState state;
      state.headerRead = [&](const SongHeader& h) {
        EXPECT_TRUE(prompt.shown.empty());
        headers.push_back(h);
      };
      Bytes song = r.input;
      if (given) {
        ConvertSong(state, StartupSettings(), in.c_str(), song, true, out.c_str(), nullptr,
                    prompt);
      } else {
        ConvertFile(state, StartupSettings(), in.c_str(), out.c_str(), prompt);
      }
      ASSERT_EQ(headers.size(), 1u);
      EXPECT_EQ(headers[0].whole, r.whole);
      EXPECT_EQ(headers[0].taken, r.taken);
      EXPECT_EQ(headers[0].format, r.format);
      EXPECT_EQ(headers[0].division, r.division);
      EXPECT_FALSE(prompt.shown.empty());  // the question came after it
    }
  }
}

TEST_F(Job, CutShortInputIsConvertedAndReported) {
  std::string in = Path("cut.mid"), out = Path("cut.fem");
  Bytes cut = song_;
  cut.resize(cut.size() - 3);  // the note-off is gone
  Write(in, cut);
  RecordingPrompt prompt;
  // A cut-short input counts as success, with 0 returned, although a message is shown. The delta
  // of 480 is still in the file but has no event after it, so the end of track lands on tick 0,
  // not 480.
  EXPECT_EQ(Run(in, out, prompt), 0);
  EXPECT_EQ(prompt.shown,
            std::vector<std::string>{"入力ファイル\"" + in +
                                     "\"は途中で切れています。読めた部分だけ変換しました。"});
  EXPECT_EQ(RenderOutput(Read(out)), "0: 90 3C 64\n0: FF 2F 00\n");
}

// What a killed run left beside an output goes with the next run that
// writes there, once it is a day old; a younger one may be a run at work.
TEST_F(Job, TemporaryFilesADayOldGoWithTheNextOutputThere) {
  std::string in = Path("song.mid");
  Write(in, song_);
  const auto now = fs::file_time_type::clock::now();
  struct Left {
    const char* name;
    std::chrono::hours age;
    bool stays;
  };
  // Both the name and the age decide. The files of 48 and 25 hours go, the one of 1 hour stays,
  // and the last stays despite its 48 hours because its name lacks the leading dot.
  const Left left[] = {{".out.fem.quilmo-tmp-A1B2C3", std::chrono::hours(48), false},
                       {".quilmo-tmp-0F0F0F", std::chrono::hours(25), false},
                       {".out.fem.quilmo-tmp-ABCDEF", std::chrono::hours(1), true},
                       {"out.fem.quilmo-tmp-A1B2C3", std::chrono::hours(48), true}};
  for (const Left& l : left) {
    Write(Path(l.name), Bytes{1, 2, 3});
    // Set after the write, which would otherwise reset the time to the present.
    fs::last_write_time(Path(l.name), now - l.age);
  }
  RecordingPrompt prompt(true);
  EXPECT_EQ(Run(in, Path("out.fem"), prompt), 0);
  for (const Left& l : left) EXPECT_EQ(fs::exists(Path(l.name)), l.stays) << l.name;
}

}  // namespace
}  // namespace quilmo::test
