#include "tests/support/song_generator.h"

#include <cstdio>
#include <random>

#include "bench/song_writer.h"

namespace quilmo::test {
namespace {

// The raw outputs of std::mt19937 are fixed by the standard; its
// distributions are not, and differ between standard libraries. Every draw
// is reduced here, with plain integer arithmetic, so that the Windows build
// makes the very same songs. Draws are taken one statement at a time: the
// order in which a call's arguments are evaluated is not fixed either.
class Draw {
 public:
  explicit Draw(uint32_t seed) : mt_(seed) {}
  uint32_t Raw() { return static_cast<uint32_t>(mt_()); }
  uint32_t Below(uint32_t n) { return Raw() % n; }
  uint32_t Between(uint32_t lo, uint32_t hi) { return lo + Below(hi - lo + 1); }
  bool Percent(uint32_t p) { return Below(100) < p; }
  uint8_t Byte() { return static_cast<uint8_t>(Raw() >> 24); }
  uint8_t Data() { return static_cast<uint8_t>(Raw() >> 25); }  // 0..127
  template <size_t N>
  uint32_t Pick(const uint32_t (&values)[N]) {
    return values[Below(static_cast<uint32_t>(N))];
  }

 private:
  std::mt19937 mt_;
};

// What a whole song is like; its tracks draw their events within it.
struct Style {
  bool damaged = false;      // anomalies inside the tracks
  bool running = true;       // running status wherever it applies
  uint32_t events = 0;       // events of the whole song, roughly
  uint32_t keySpan = 12;     // a track's keys lie within this many semitones
  uint32_t restrike = 4;     // per cent of events that re-strike a key
  uint32_t sameChannel = 0;  // per cent of tracks on channel 1, sharing keys
};

class TrackWriter {
 public:
  TrackWriter(Draw& d, const Style& style) : d_(d), style_(style) {}

  Bytes& body() { return b_; }

  void Delta(uint32_t v) {
    Bytes q = Vlq(v);
    b_.insert(b_.end(), q.begin(), q.end());
  }

  // A channel event; the status is left out when running status allows it.
  // A damaged song now and then sets the high bit of a data byte.
  void Channel(uint8_t status, uint8_t a, int b) {
    if (!style_.running || status != running_) b_.push_back(status);
    running_ = status;
    if (style_.damaged && d_.Below(200) == 0) a = static_cast<uint8_t>(a | 0x80);
    b_.push_back(a);
    if (b >= 0) {
      uint8_t second = static_cast<uint8_t>(b);
      if (style_.damaged && d_.Below(200) == 0) second = static_cast<uint8_t>(second | 0x80);
      b_.push_back(second);
    }
  }

  // Sysex and metas end running status in a standard file. A damaged song
  // sometimes keeps it, so that a data byte follows a meta.
  void System(const Bytes& bytes) {
    b_.insert(b_.end(), bytes.begin(), bytes.end());
    if (!style_.damaged || d_.Percent(70)) running_ = 0;
  }

  void Meta(uint8_t type, const Bytes& data) {
    Bytes m = {0xFF, type};
    Bytes n = Vlq(static_cast<uint32_t>(data.size()));
    m.insert(m.end(), n.begin(), n.end());
    m.insert(m.end(), data.begin(), data.end());
    System(m);
  }

 private:
  Draw& d_;
  const Style& style_;
  Bytes b_;
  uint8_t running_ = 0;
};

uint32_t DrawDelta(Draw& d) {
  uint32_t r = d.Below(1000);
  if (r < 450) return 0;
  if (r < 800) return d.Between(1, 24);
  if (r < 950) return d.Between(25, 480);
  if (r < 993) return d.Between(481, 4000);
  if (r < 999) return d.Between(4001, 200000);
  return d.Between(200001, 0x0FFFFFFF);
}

uint32_t DrawTempo(Draw& d) {
  static const uint32_t kTiny[] = {0, 0, 1, 2, 3, 10, 100, 1000, 5000};
  static const uint32_t kHuge[] = {0xFFFFFF, 0x800000, 0x7FFFFF, 16000000};
  uint32_t r = d.Below(100);
  if (r < 12) return d.Pick(kTiny);
  if (r < 17) return d.Pick(kHuge);
  if (r < 40) {
    static const uint32_t kCommon[] = {500000, 400000, 600000, 250000, 1000000, 428571};
    return d.Pick(kCommon);
  }
  return d.Between(150000, 2000000);
}

Bytes TempoBytes(uint32_t tempo) {
  return {static_cast<uint8_t>(tempo >> 16), static_cast<uint8_t>(tempo >> 8),
          static_cast<uint8_t>(tempo)};
}

Bytes RandomBytes(Draw& d, uint32_t n, bool dataOnly) {
  Bytes out;
  for (uint32_t i = 0; i < n; ++i) out.push_back(dataOnly ? d.Data() : d.Byte());
  return out;
}

// One of the metas a sequencer writes, of any type but End of Track.
void WriteMeta(Draw& d, const Style& style, TrackWriter& t) {
  static const uint32_t kTypes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                                    0x20, 0x21, 0x54, 0x58, 0x58, 0x59, 0x59, 0x7F, 0x60, 0x0A};
  uint8_t type = static_cast<uint8_t>(d.Pick(kTypes));
  Bytes data;
  switch (type) {
    case 0x00:
      data = RandomBytes(d, 2, false);
      break;
    case 0x20:
    case 0x21:
      data = {static_cast<uint8_t>(d.Below(16))};
      break;
    case 0x54:
      data = RandomBytes(d, 5, true);
      break;
    case 0x58: {
      uint8_t num = static_cast<uint8_t>(d.Between(1, 12));
      uint8_t den = static_cast<uint8_t>(d.Between(1, 4));
      uint8_t clocks = static_cast<uint8_t>(d.Pick({24u, 36u, 12u, 96u}));
      data = {num, den, clocks, 8};
      break;
    }
    case 0x59: {
      uint8_t sf = static_cast<uint8_t>(static_cast<int32_t>(d.Between(0, 14)) - 7);
      uint8_t mi = static_cast<uint8_t>(d.Below(2));
      data = {sf, mi};
      break;
    }
    case 0x7F:
      data = RandomBytes(d, d.Between(1, 12), false);
      break;
    default: {
      static const char* const kTexts[] = {"Piano",
                                           "Strings",
                                           "Verse",
                                           "(c) 2026",
                                           "",
                                           "Track name that runs on for a while",
                                           "\x83\x73\x83\x41\x83\x6D"};
      const char* text = kTexts[d.Below(7)];
      data.assign(text, text + std::char_traits<char>::length(text));
      break;
    }
  }
  // A damaged song gets lengths that do not fit the meta's type.
  if (style.damaged && (type == 0x58 || type == 0x59) && d.Percent(20)) {
    data.resize(d.Below(7));
  }
  t.Meta(type, data);
}

void WriteSysex(Draw& d, const Style& style, TrackWriter& t) {
  uint32_t kind = d.Below(10);
  Bytes body = RandomBytes(d, d.Between(0, 20), true);
  Bytes ev;
  if (kind < 6) {  // F0 ... F7
    body.push_back(0xF7);
    ev.push_back(0xF0);
  } else if (kind < 8) {  // an escape: F7 and raw bytes
    ev.push_back(0xF7);
    if (style.damaged) body = RandomBytes(d, d.Between(0, 6), false);
  } else {  // a packet with no F7 at its end
    ev.push_back(0xF0);
  }
  Bytes n = Vlq(static_cast<uint32_t>(body.size()));
  ev.insert(ev.end(), n.begin(), n.end());
  ev.insert(ev.end(), body.begin(), body.end());
  t.System(ev);
}

// What only a damaged song holds. Returns false when the rest of the track
// is swallowed (a length that runs past its end).
bool WriteDamage(Draw& d, TrackWriter& t) {
  Bytes& b = t.body();
  switch (d.Below(9)) {
    case 0: {  // system common and real-time bytes where events belong
      static const uint32_t kStatus[] = {0xF1, 0xF2, 0xF3, 0xF4, 0xF5,
                                         0xF6, 0xF8, 0xFA, 0xFC, 0xFE};
      b.push_back(static_cast<uint8_t>(d.Pick(kStatus)));
      uint32_t n = d.Below(3);
      for (uint32_t i = 0; i < n; ++i) b.push_back(d.Data());
      return true;
    }
    case 1:  // data bytes with no status in force, or after a meta
      b.push_back(d.Data());
      b.push_back(d.Data());
      return true;
    case 2: {  // a tempo of the wrong length
      uint32_t n = d.Pick({0u, 1u, 2u, 4u, 6u});
      t.Meta(0x51, RandomBytes(d, n, false));
      return true;
    }
    case 3:  // a delta of five bytes ahead of a note
      b.insert(b.end(), {0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x40, 0x50});
      return true;
    case 4:  // a meta whose length is a five-byte quantity
      b.insert(b.end(), {0xFF, 0x01, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00, 0x90, 0x3C, 0x40});
      return true;
    case 5:  // a meta longer than what is left of the track
      b.insert(b.end(), {0xFF, 0x03, 0x83, 0xFF, 0x7F, 'x'});
      return false;
    case 6:  // a sysex longer than what is left of the track
      b.insert(b.end(), {0xF0, 0x8F, 0x7F, 0x43, 0x10});
      return false;
    case 7:  // a status byte with its data bytes missing, then a meta
      b.push_back(static_cast<uint8_t>(0x90 | d.Below(16)));
      b.push_back(0x00);
      t.Meta(0x01, {'a'});
      return true;
    default:  // a meta with no length at all at the end of the track
      b.insert(b.end(), {0xFF, 0x51});
      return false;
  }
}

Bytes TrackBody(Draw& d, const Style& style, int index, uint32_t events) {
  TrackWriter t(d, style);
  uint8_t channel = static_cast<uint8_t>(index % 16);
  if (d.Percent(style.sameChannel)) {
    channel = 0;
  } else if (d.Percent(30)) {
    channel = static_cast<uint8_t>(d.Below(16));
  }
  uint32_t base = d.Between(24, 96);
  bool sounding[16][128] = {};
  uint32_t carry = 0;  // a long note holds its key through a long delta
  bool whole = true;

  for (uint32_t n = 0; n < events && whole; ++n) {
    uint32_t delta = DrawDelta(d);
    if (carry != 0) {
      delta += carry;
      carry = 0;
    }
    t.Delta(delta);
    uint8_t ch = channel;
    if (d.Percent(8)) ch = static_cast<uint8_t>(d.Below(16));
    uint8_t key = static_cast<uint8_t>((base + d.Below(style.keySpan)) & 0x7F);
    uint8_t on = static_cast<uint8_t>(0x90 | ch);
    uint8_t cc = static_cast<uint8_t>(0xB0 | ch);
    uint32_t r = d.Below(1000);
    if (r >= 980 && !style.damaged) r = d.Below(350);
    if (r < 10 * style.restrike) {
      // A re-strike: while the key sounds, or just after its release.
      uint8_t velocity = static_cast<uint8_t>(d.Between(1, 127));
      if (d.Percent(50)) {
        t.Channel(on, key, 0);
        t.Delta(d.Below(40));
      }
      t.Channel(on, key, velocity);
      sounding[ch][key] = true;
    } else if (r < 350) {
      uint8_t velocity = static_cast<uint8_t>(d.Between(1, 127));
      t.Channel(on, key, velocity);
      sounding[ch][key] = true;
    } else if (r < 600) {
      // Release a sounding key when there is one, as note-off or as a
      // note-on of velocity 0; otherwise a key that is silent already.
      uint32_t from = d.Below(128);
      for (uint32_t i = 0; i < 128; ++i) {
        uint32_t k = (from + i) & 0x7F;
        if (sounding[ch][k]) {
          key = static_cast<uint8_t>(k);
          break;
        }
      }
      sounding[ch][key] = false;
      if (d.Percent(50)) {
        uint8_t velocity = d.Data();
        t.Channel(static_cast<uint8_t>(0x80 | ch), key, velocity);
      } else {
        t.Channel(on, key, 0);
      }
    } else if (r < 680) {
      uint8_t value = d.Data();
      t.Channel(cc, 7, value);
    } else if (r < 710) {
      uint8_t value = d.Data();
      t.Channel(cc, 10, value);
    } else if (r < 740) {
      uint8_t value = d.Percent(80) ? static_cast<uint8_t>(d.Percent(50) ? 127 : 0) : d.Data();
      t.Channel(cc, 64, value);
    } else if (r < 770) {
      static const uint32_t kControllers[] = {0,   1,   6,   11,  32,  91, 93,
                                              100, 101, 120, 121, 123, 127};
      uint8_t controller = static_cast<uint8_t>(d.Pick(kControllers));
      uint8_t value = d.Data();
      t.Channel(cc, controller, value);
    } else if (r < 790) {
      uint8_t program = d.Data();
      t.Channel(static_cast<uint8_t>(0xC0 | ch), program, -1);
    } else if (r < 830) {
      uint8_t lsb = d.Data();
      uint8_t msb = d.Data();
      t.Channel(static_cast<uint8_t>(0xE0 | ch), lsb, msb);
    } else if (r < 845) {
      uint8_t pressure = d.Data();
      t.Channel(static_cast<uint8_t>(0xD0 | ch), pressure, -1);
    } else if (r < 860) {
      uint8_t pressure = d.Data();
      t.Channel(static_cast<uint8_t>(0xA0 | ch), key, pressure);
    } else if (r < 885) {
      t.Meta(0x51, TempoBytes(DrawTempo(d)));
    } else if (r < 930) {
      WriteMeta(d, style, t);
    } else if (r < 955) {
      WriteSysex(d, style, t);
    } else if (r < 970) {
      uint8_t velocity = static_cast<uint8_t>(d.Between(1, 127));
      t.Channel(on, key, velocity);
      sounding[ch][key] = true;
      carry = d.Between(2000, 40000);
    } else if (r < 980) {
      t.Meta(0x2F, {});  // End of Track, and the track goes on
    } else {
      whole = WriteDamage(d, t);
    }
  }
  Bytes& b = t.body();
  if (whole && d.Percent(94)) {
    uint32_t delta = d.Percent(70) ? 0 : DrawDelta(d);
    t.Delta(delta);
    b.insert(b.end(), {0xFF, 0x2F, 0x00});
  }
  // A damaged track may stop inside its last event.
  if (style.damaged && d.Percent(15) && !b.empty()) {
    uint32_t cut = d.Between(1, 3);
    b.resize(b.size() > cut ? b.size() - cut : 0);
  }
  return b;
}

}  // namespace

GeneratedSong GenerateSong(uint32_t seed, int index) {
  Draw d(seed * 2654435761u + static_cast<uint32_t>(index));
  GeneratedSong song;
  char name[16];
  std::snprintf(name, sizeof name, "gen-%03d", index);
  song.name = name;

  Style style;
  style.damaged = d.Percent(35);
  style.running = d.Percent(80);
  style.events = d.Pick({10u, 40u, 120u, 300u, 800u, 2000u, 5000u});
  style.keySpan = d.Pick({1u, 3u, 8u, 12u, 24u, 48u, 100u});
  style.restrike = d.Pick({0u, 2u, 4u, 8u, 15u});
  style.sameChannel = d.Pick({0u, 0u, 30u, 100u});

  // The track count in the header, and the tracks written.
  uint32_t tracks = 1;
  uint32_t r = d.Below(100);
  if (r < 3) {
    tracks = 0;
  } else if (r < 7) {
    tracks = d.Pick({65u, 66u, 100u, 255u, 0xFFFFu});
  } else if (r < 10) {
    tracks = 64;
  } else if (r < 20) {
    tracks = d.Between(33, 63);
  } else if (r < 45) {
    tracks = 1;
  } else {
    tracks = d.Between(2, 32);
  }
  uint32_t written = tracks > 70 ? 70 : tracks;
  uint32_t claimedTracks = tracks;
  r = d.Below(100);
  if (r < 4) {
    claimedTracks = tracks + d.Between(1, 3);  // the file holds fewer tracks
  } else if (r < 7 && tracks > 1) {
    claimedTracks = tracks - d.Between(1, tracks - 1);  // chunks after the last read
  }

  uint32_t format = tracks == 1 && d.Percent(60) ? 0 : d.Pick({1u, 1u, 1u, 0u, 2u, 7u});
  uint32_t division = 480;
  r = d.Below(100);
  if (r < 70) {
    division = d.Pick({480u, 96u, 120u, 192u, 384u, 960u, 48u});
  } else if (r < 80) {
    division = d.Pick({0u, 1u, 2u, 3u, 12u, 24u});
  } else if (r < 88) {
    division = d.Pick({0xE728u, 0xE250u, 0xE30Au, 0xE878u, 0xE764u});  // SMPTE
  } else if (r < 95) {
    division = d.Pick({0x7FFFu, 15360u, 0x8000u, 0xFFFFu});
  } else {
    division = d.Below(0x10000);
  }

  // The header: standard, or of another length, or not one at all.
  Bytes f;
  uint32_t headerLength = 6;
  uint32_t extraHeaderBytes = 0;
  r = d.Below(100);
  if (r < 4) {
    headerLength = 0;
  } else if (r < 8) {
    headerLength = 7;
    extraHeaderBytes = d.Below(2);
  } else if (r < 12) {
    headerLength = 10;
    extraHeaderBytes = d.Percent(50) ? 4 : 0;
  } else if (r < 14) {
    headerLength = 0x01000006;  // a high byte the job refuses
  }
  const char* magic = "MThd";
  if (d.Percent(2)) magic = d.Percent(50) ? "RIFF" : "MThD";
  f.insert(f.end(), magic, magic + 4);
  bench::AppendBe(f, headerLength, 4);
  bench::AppendBe(f, format, 2);
  bench::AppendBe(f, claimedTracks, 2);
  bench::AppendBe(f, division, 2);
  for (uint32_t i = 0; i < extraHeaderBytes; ++i) f.push_back(0);

  // Chunks of other types: ahead of a track, where the job stops, or
  // after the tracks, where it never reads.
  int strayBefore = d.Percent(3) ? static_cast<int>(d.Below(written + 1)) : -1;
  bool strayAfter = d.Percent(6);
  int overclaim = -1;  // this track claims more bytes than the file holds
  r = d.Below(100);
  if (r < 5 && written > 0) {
    overclaim = static_cast<int>(written - 1);
  } else if (r < 9 && written > 0) {
    overclaim = static_cast<int>(d.Below(written));
  }
  int underclaim = d.Percent(2) && written > 0 ? static_cast<int>(d.Below(written)) : -1;

  for (uint32_t i = 0; i < written; ++i) {
    if (static_cast<int>(i) == strayBefore) bench::AppendChunk(f, "XFIH", 4, {1, 2, 3, 4});
    // Songs of many tracks give each one fewer events.
    uint32_t share = style.events / (written > 8 ? written / 4 : 1);
    uint32_t events = d.Below(2 * share + 2);
    if (d.Percent(3)) events = 0;
    Bytes body = TrackBody(d, style, static_cast<int>(i), events);
    uint32_t claimed = static_cast<uint32_t>(body.size());
    if (static_cast<int>(i) == overclaim) {
      claimed = d.Percent(20) ? 0xFFFFFFFFu : claimed + d.Between(1, 5000);
    } else if (static_cast<int>(i) == underclaim && claimed > 0) {
      claimed = d.Below(claimed);
    }
    bench::AppendChunk(f, d.Percent(1) && style.damaged ? "MTrK" : "MTrk", claimed, body);
  }
  if (strayAfter) bench::AppendChunk(f, "XFIH", 3, {'a', 'b', 'c'});

  // A file cut off anywhere: in the header, in a chunk header, in a track.
  if (d.Percent(7)) {
    r = d.Below(100);
    size_t at = r < 10 ? d.Below(14) : 14 + d.Below(static_cast<uint32_t>(f.size() - 14 + 1));
    f.resize(at);
  }
  song.bytes = std::move(f);
  return song;
}

}  // namespace quilmo::test
