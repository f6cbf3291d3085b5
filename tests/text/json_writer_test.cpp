// The JSON writer's layouts, checked against documents written out by hand:
// the report's (objects by lines with inline leaves), the dump's (a head on
// the opening line, events by lines closed at the last, bytes tight) and a
// long document handed on in pieces.
#include "text/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quilmo {
namespace {

TEST(JsonWriter, EmptyContainersAreBracketsInEveryLayout) {
  for (JsonLayout layout : {JsonLayout::Inline, JsonLayout::Tight, JsonLayout::Lines,
                            JsonLayout::LinesClosedAtLast}) {
    JsonWriter w;
    w.BeginObject(layout);
    w.Key("a").BeginArray(layout);
    w.EndArray();
    w.Key("b").BeginObject(layout);
    w.EndObject();
    w.EndObject();
    w.Finish();
    const bool lines = layout == JsonLayout::Lines;
    const bool broken = lines || layout == JsonLayout::LinesClosedAtLast;
    const std::string sep = layout == JsonLayout::Tight ? "," : broken ? ",\n  " : ", ";
    EXPECT_EQ(w.Text(), std::string(broken ? "{\n  " : "{") + "\"a\": []" + sep + "\"b\": {}" +
                            (lines ? "\n}" : "}") + "\n")
        << static_cast<int>(layout);
  }
}

// The shape of a report: lines inside lines, each nested container two
// spaces deeper than the line it opens on, inline objects as leaves.
TEST(JsonWriter, LinesNestAndInlineLeavesStayOnTheirLine) {
  JsonWriter w;
  w.BeginObject(JsonLayout::Lines);
  w.Key("settings").BeginObject();
  w.Key("pan").Bool(true);
  w.Key("left").BeginArray();
  w.Int(1);
  w.Int(10);
  w.EndArray();
  w.EndObject();
  w.Key("files").BeginArray(JsonLayout::Lines);
  w.BeginObject(JsonLayout::Lines);
  w.NameMember("input", "a.mid");
  w.Key("division").Int(-480);
  w.Key("channels").BeginArray(JsonLayout::Lines);
  w.BeginObject();
  w.Key("channel").Int(1);
  w.Key("mean").Real(64.5);
  w.Key("none").Null();
  w.EndObject();
  w.EndArray();
  w.EndObject();
  w.EndArray();
  w.Key("total").BeginObject(JsonLayout::Lines);
  w.Key("seconds").Real(std::nan(""));
  w.Key("big").Unsigned(18446744073709551615u);
  w.EndObject();
  w.EndObject();
  w.Finish();
  EXPECT_EQ(w.Text(),
            "{\n"
            "  \"settings\": {\"pan\": true, \"left\": [1, 10]},\n"
            "  \"files\": [\n"
            "    {\n"
            "      \"input\": \"a.mid\",\n"
            "      \"division\": -480,\n"
            "      \"channels\": [\n"
            "        {\"channel\": 1, \"mean\": 64.5, \"none\": null}\n"
            "      ]\n"
            "    }\n"
            "  ],\n"
            "  \"total\": {\n"
            "    \"seconds\": 0,\n"
            "    \"big\": 18446744073709551615\n"
            "  }\n"
            "}\n");
}

// The shape of dump --json: the head's members on the opening line, the
// chunks by lines, each chunk inline with its events by lines closed at
// the last, the bytes tight, a text read as code page 932.
TEST(JsonWriter, DumpLayoutWithAHeadOnTheOpeningLine) {
  JsonWriter w;
  w.BeginObject(JsonLayout::Lines);
  w.SameLine().Key("format").Int(1);
  w.SameLine().Key("tracks").Null();
  w.SameLine().Key("chunks").BeginArray(JsonLayout::Lines);
  for (int track = 0; track < 2; ++track) {
    w.BeginObject();
    w.Key("track").Int(track);
    w.Key("events").BeginArray(JsonLayout::LinesClosedAtLast);
    for (int e = 0; e < track + 1; ++e) {
      w.BeginObject();
      w.Key("tick").Int(e);
      const uint8_t text[] = {'A', 0x82, 0xA0, 0x80};
      w.Key("text").Cp932Text(text, e ? sizeof text : 1);
      const uint8_t data[] = {7, 8, 0, 99, 100, 255};
      w.Key("data").ByteArray(data, e ? sizeof data : 0);
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.Key("damage").BeginArray();
  w.BeginObject();
  w.Key("what").String("a \"short\" track\n");
  w.EndObject();
  w.EndArray();
  w.Key("whole").Bool(false);
  w.EndObject();
  w.Finish();
  EXPECT_EQ(w.Text(),
            "{\"format\": 1, \"tracks\": null, \"chunks\": [\n"
            "    {\"track\": 0, \"events\": [\n"
            "      {\"tick\": 0, \"text\": \"A\", \"data\": []}]},\n"
            "    {\"track\": 1, \"events\": [\n"
            "      {\"tick\": 0, \"text\": \"A\", \"data\": []},\n"
            "      {\"tick\": 1, \"text\": \"A\\u3042\\ufffd\", \"data\": [7,8,0,99,100,255]}]}\n"
            "  ],\n"
            "  \"damage\": [{\"what\": \"a \\\"short\\\" track\\n\"}],\n"
            "  \"whole\": false\n"
            "}\n");
}

TEST(JsonWriter, NamesThatAreNoExactTextKeepTheirBytes) {
  JsonWriter w;
  w.BeginObject(JsonLayout::Lines);
  w.NameMember("input", "caf\xE9.mid");
  w.Key("say \"q\"\t").Int(0);
  // Printable ASCII but for a quote or a backslash is escaped all the same.
  w.Key("a\\b").String("say \"hi\"");
  w.EndObject();
  w.Finish();
  EXPECT_EQ(w.Text(),
            "{\n"
            "  \"input\": \"caf\\ufffd.mid\", \"inputBytes\": \"636166E92E6D6964\",\n"
            "  \"say \\\"q\\\"\\t\": 0,\n"
            "  \"a\\\\b\": \"say \\\"hi\\\"\"\n"
            "}\n");
}

// A long document goes out in pieces of about 64 KiB that join to the very
// text a writer without a sink keeps, with nothing held back.
TEST(JsonWriter, ASinkTakesTheDocumentInBoundedPieces) {
  const std::vector<uint8_t> text(300000, 'x');
  auto write = [&](JsonWriter& w) {
    w.BeginObject(JsonLayout::Lines);
    w.Key("text").Cp932Text(text.data(), text.size());
    w.Key("numbers").BeginArray(JsonLayout::Tight);
    for (int i = 0; i < 100000; ++i) w.Int(i % 256);
    w.EndArray();
    w.Key("data").ByteArray(text.data(), text.size());
    w.EndObject();
    w.Finish();
  };
  JsonWriter whole;
  write(whole);
  std::vector<std::string> pieces;
  JsonWriter streamed([&](const std::string& piece) { pieces.push_back(piece); });
  write(streamed);
  std::string joined;
  for (const std::string& p : pieces) {
    EXPECT_LE(p.size(), 2 * (64u << 10));
    joined += p;
  }
  EXPECT_GT(pieces.size(), 6u);
  EXPECT_EQ(joined, whole.Text());
  EXPECT_TRUE(streamed.Text().empty());
}

}  // namespace
}  // namespace quilmo
