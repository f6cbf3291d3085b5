// The roll and the player's notes of a song of the last drop
// (web/song_views.h), for the worker's calls quilmo_roll and quilmo_notes.
#include "web/song_views.h"

#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/report.h"
#include "engine/track_reader.h"
#include "messages/messages.h"
#include "platform/files.h"
#include "roll/roll_shapes.h"
#include "roll/roll_svg.h"
#include "web/c_api.h"

// clang-format off
EM_JS(void, SendRoll, (const char* roll, const char* rollNote, double length), {
  Module.quilmoRoll({roll: UTF8ToString(roll), rollNote: UTF8ToString(rollNote), length: length});
});
// clang-format on

namespace quilmo {
namespace {

// The settings the last drop converted with.
Settings g_dropSettings;
// The player's notes handed back to the worker; valid until the next call.
std::string g_notes;

// Four big-endian bytes.
uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// A song of the last drop converted again with the settings the drop had,
// from the input's bytes at path (as they were dropped), every note and mark
// kept in counted: false when it does not convert.
bool ConvertDropped(const char* path, ConversionReport& counted, std::vector<uint8_t>& output) {
  std::vector<uint8_t> song;
  InputFile file;
  if (file.Open(path)) file.ReadAll(song);
  counted.keepNotes = true;
  ConversionState state;
  state.report = &counted;
  const ConvertStatus status = ConvertBuffer(state, g_dropSettings, song.data(), song.size(), output);
  return status == ConvertStatus::Ok || status == ConvertStatus::Truncated;
}

}  // namespace

void KeepDropSettings(const Settings& settings) { g_dropSettings = settings; }

RollAxis SmallRollAxis() {
  roll::Layout layout;
  roll::SetRange(layout, RollPicture(), 1);
  return {layout.width, layout.left, layout.right};
}

}  // namespace quilmo

using namespace quilmo;

extern "C" {

// The roll of a song of the last drop, through SendRoll: the input's bytes
// at path (as they were dropped), named input, converted again with the
// settings the drop had; the picture of the seconds from .. to (to below 0:
// the end) width pixels wide, or the reason there is none, and the song's
// length in seconds.
void quilmo_roll(const char* path, const char* input, double from, double to, int width) {
  std::string roll, rollNote;
  double length = 0;
  try {
    ConversionReport counted;
    std::vector<uint8_t> output;
    if (ConvertDropped(path, counted, output)) {
      RollPicture picture;
      picture.name = input;
      picture.from = from;
      picture.to = to;
      if (width > 0) picture.width = width;
      length = RollLength(counted);
      // Too much to draw: said in the page's terms, where a part of the
      // song is what the large roll zooms in to.
      if (!RollSvg(counted, g_dropSettings, picture, roll, rollNote)) {
        rollNote = Say(MsgId::WebRollTooMuch);
      }
    }
  } catch (const std::bad_alloc&) {
    roll = std::string();
    rollNote = Say(MsgId::NoMemory);
  }
  SendRoll(roll.c_str(), rollNote.c_str(), length);
}

// What the player sounds for a song of the last drop: the input's bytes at
// path converted again with the settings the drop had, and the notes of the
// input and of the converted song in seconds by the song's tempo map, as
// JSON: {"length": seconds of the converted song, "lengthIn": of the input,
// "channel": the output's channel 0..15, "input": [...], "output": [...]},
// each list five numbers a note (on, off, key, velocity, channel as read),
// and "events": the converted song's channel events as the engine's reader
// reads them back from its track, four numbers each (seconds, status, the
// data bytes; the second -1 for a message of one), for an instrument.
// "" when the song does not convert; the text is valid until the next call.
const char* quilmo_notes(const char* path) {
  g_notes.clear();
  try {
    ConversionReport counted;
    std::vector<uint8_t> output;
    if (!ConvertDropped(path, counted, output)) return g_notes.c_str();
    char number[64];
    auto add = [&](double value, char after) {
      std::snprintf(number, sizeof number, "%.6f%c", value, after);
      g_notes += number;
    };
    auto notes = [&](const std::vector<ReportNote>& list) {
      g_notes += '[';
      for (size_t i = 0; i < list.size(); ++i) {
        const ReportNote& n = list[i];
        add(counted.SecondsAt(n.on), ',');
        add(counted.SecondsAt(n.off), ',');
        g_notes += std::to_string(n.key) + ',' + std::to_string(n.velocity) + ',' +
                  std::to_string(n.channel) + (i + 1 < list.size() ? "," : "");
      }
      g_notes += ']';
    };
    g_notes = "{\"length\":";
    add(counted.SecondsAt(counted.lengthOutTicks), ',');
    g_notes += "\"lengthIn\":";
    add(counted.SecondsAt(counted.lengthInTicks), ',');
    g_notes += "\"channel\":" +
              std::to_string((static_cast<uint32_t>(g_dropSettings.Dif_ch) - 1u) & 0xFu) +
              ",\"input\":";
    notes(counted.notesIn);
    g_notes += ",\"output\":";
    notes(counted.notesOut);
    g_notes += ",\"events\":[";
    const char* comma = "";
    if (output.size() >= 22 && std::memcmp(output.data() + 14, "MTrk", 4) == 0) {
      TrackCursor track;
      track.start = output.data() + 22;
      const size_t size = std::min<size_t>(output.size() - 22, Be32(output.data() + 18));
      track.end = static_cast<ptrdiff_t>(size) - 1;
      track.nextTime = 0;
      uint8_t running = 0;
      for (AdvanceTrack<TimeRule::Forward>(track); track.nextTime != kExhausted;
           AdvanceTrack<TimeRule::Forward>(track)) {
        const int32_t tick = track.nextTime;
        const TrackEvent e = ReadEvent(track, running);
        if (e.kind != EventKind::Channel) continue;
        g_notes += comma;
        comma = ",";
        add(counted.SecondsAt(tick), ',');
        g_notes += std::to_string(e.status) + ',' + std::to_string(e.d1) + ',' +
                  (e.dataBytes == 2 ? std::to_string(e.d2) : std::string("-1"));
      }
    }
    g_notes += "]}";
  } catch (const std::bad_alloc&) {
    g_notes.clear();
  } catch (const std::length_error&) {
    g_notes.clear();
  }
  return g_notes.c_str();
}

}  // extern "C"
