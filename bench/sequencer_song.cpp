// The benchmark's sequencer song: arranged music on 16 tracks.
#include <algorithm>
#include <string>
#include <vector>

#include "bench/dense_song.h"
#include "bench/song_writer.h"

namespace quilmo::bench {
namespace {

// The song of a sequencer: 16 tracks (a conductor track with the tempo map,
// then 15 instruments, drums on channel 10) that play one chord progression
// together in 4/4 at 480 ticks per quarter note. Notes have musical lengths
// and overlap; piano tracks hold the sustain pedal through each bar, pads
// and strings swell with drawn volume (CC7) and expression (CC11) curves, the
// lead bends its long notes, and the tempo moves at every section and slows
// at each section's end.
constexpr uint32_t kBeat = 480;
constexpr uint32_t kBar = 4 * kBeat;
constexpr uint32_t kSectionBars = 16;

enum class Role { Piano, Bass, Pad, Lead, Arp, Strings, Drums };

// The harmony every instrument follows in one bar.
struct Harmony {
  int tonic;   // 0..11, the key of the section
  int degree;  // 0..6, the chord's root as a degree of the major scale
  // The key of the n-th chord tone (n = 0 root, 1 third, 2 fifth, 3 the
  // octave above the root...) placed in the octave starting at base.
  uint8_t ChordTone(int n, int base) const {
    return ScaleKey(degree + 2 * (n % 3) + 7 * (n / 3), base);
  }
  // The key of scale degree d (any integer) counted from the octave at base.
  uint8_t ScaleKey(int d, int base) const {
    static const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
    int octave = d >= 0 ? d / 7 : -((6 - d) / 7);
    int k = base + tonic + 12 * octave + kMajor[d - 7 * octave];
    return static_cast<uint8_t>(std::clamp(k, 0, 127));
  }
};

// One event of an instrument track, timed but not yet in order: a chord's
// notes end while the next ones start, a bend runs past the bar.
struct Timed {
  uint32_t time;
  uint32_t order;  // at one time: note-offs, then controllers, then note-ons
  uint32_t seq;    // and otherwise in the order they were made
  uint8_t status, a, b;
};

class InstrumentTrack {
 public:
  InstrumentTrack(Role role, uint8_t channel, uint32_t seed)
      : role_(role), channel_(channel), rng_{seed}, writer_(1u << 20) {}

  size_t size() const { return writer_.size(); }
  Role role() const { return role_; }
  uint32_t Random() { return rng_.Next(); }

  void Note(uint32_t time, uint32_t length, uint8_t key, int velocity) {
    Add(time, 2, 0x90, key, static_cast<uint8_t>(std::clamp(velocity, 1, 127)));
    // Bass and strings end notes with note-off events (the running status
    // then changes with every event), the others with a velocity of 0.
    if (role_ == Role::Bass || role_ == Role::Strings) {
      Add(time + length, 0, 0x80, key, 64);
    } else {
      Add(time + length, 0, 0x90, key, 0);
    }
  }
  void Control(uint32_t time, uint8_t number, int value) {
    Add(time, 1, 0xB0, number, static_cast<uint8_t>(std::clamp(value, 0, 127)));
  }
  void Bend(uint32_t time, int value) {
    value = std::clamp(value, 0, 16383);
    Add(time, 1, 0xE0, static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>(value >> 7));
  }
  void Name(const char* text) {
    writer_.Meta(0, 0x03, reinterpret_cast<const uint8_t*>(text),
                 static_cast<uint8_t>(std::char_traits<char>::length(text)));
  }
  void Program(uint8_t program) {
    uint8_t pc[] = {static_cast<uint8_t>(0xC0 | channel_), program};
    writer_.Raw(0, pc, 2);
  }

  // Writes every event made so far that lies before `before`; nothing made
  // later lies before it.
  void Flush(uint32_t before) {
    std::sort(pending_.begin(), pending_.end(), [](const Timed& x, const Timed& y) {
      return x.time != y.time     ? x.time < y.time
             : x.order != y.order ? x.order < y.order
                                  : x.seq < y.seq;
    });
    size_t n = 0;
    for (; n < pending_.size() && pending_[n].time < before; ++n) {
      const Timed& e = pending_[n];
      writer_.Event(e.time - written_, e.status, e.a, e.b);
      written_ = e.time;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(n));
  }
  std::vector<uint8_t> Finish() {
    Flush(UINT32_MAX);
    return writer_.Finish();
  }

 private:
  void Add(uint32_t time, uint32_t order, uint8_t status, uint8_t a, uint8_t b) {
    pending_.push_back(Timed{time, order, seq_++, static_cast<uint8_t>(status | channel_), a, b});
  }

  Role role_;
  uint8_t channel_;
  Rng rng_;
  TrackWriter writer_;
  std::vector<Timed> pending_;
  uint32_t written_ = 0;
  uint32_t seq_ = 0;
};

// A few ticks late and a few velocity steps off, as a played part is.
uint32_t Late(InstrumentTrack& t) { return t.Random() % 8; }
int Vary(InstrumentTrack& t, int velocity, int spread) {
  return velocity + static_cast<int>(t.Random() % static_cast<uint32_t>(2 * spread + 1)) - spread;
}

void PlayBar(InstrumentTrack& t, const Harmony& h, uint32_t bar, uint32_t start) {
  switch (t.role()) {
    case Role::Piano:
      // Four-note chords on beats 1 and 3, the pedal down through the bar,
      // and now and then a fill on beat 4.
      t.Control(start + 20, 64, 127);
      for (uint32_t half = 0; half < 2; ++half) {
        uint32_t at = start + half * 2 * kBeat + Late(t);
        for (int n = 0; n < 4; ++n)
          t.Note(at + static_cast<uint32_t>(n), 860 + Late(t) * 5, h.ChordTone(n, 60),
                 Vary(t, n == 3 ? 84 : 70, 10));
      }
      if (t.Random() % 3 == 0) {
        for (uint32_t i = 0; i < 2; ++i) {
          t.Note(start + 3 * kBeat + i * kBeat / 2 + Late(t), 200,
                 h.ChordTone(3 + static_cast<int>(i), 60), Vary(t, 76, 8));
        }
      }
      t.Control(start + kBar - 30, 64, 0);
      break;
    case Role::Bass:
      if (bar % 4 == 3) {  // eighths in the last bar of a phrase
        for (uint32_t i = 0; i < 8; ++i) {
          t.Note(start + i * kBeat / 2 + Late(t), 200, h.ChordTone(i % 4 == 3 ? 2 : 0, 36),
                 Vary(t, i % 2 ? 84 : 98, 6));
        }
      } else {
        for (uint32_t i = 0; i < 4; ++i) {
          t.Note(start + i * kBeat + Late(t), 420, h.ChordTone(i == 3 ? 2 : 0, 36), Vary(t, 96, 8));
        }
      }
      break;
    case Role::Pad:
      // A held chord; every other bar the volume rises, then falls again.
      for (int n = 0; n < 3; ++n)
        t.Note(start + Late(t), kBar - 20, h.ChordTone(n, 48), Vary(t, 64, 6));
      for (uint32_t at = 0; at < kBar; at += 60) {
        int rise = static_cast<int>(at * 40 / kBar);
        t.Control(start + at, 7, bar % 2 ? 110 - rise : 70 + rise);
      }
      break;
    case Role::Lead: {
      // A melody that walks the scale in eighths, quarters and sixteenths,
      // each note shaped by an expression curve; long notes bend.
      int degree = static_cast<int>(bar % 7);
      for (uint32_t at = 0; at < kBar;) {
        uint32_t r = t.Random();
        uint32_t length = r % 4 == 0 ? kBeat : r % 4 == 1 ? kBeat / 4 : kBeat / 2;
        if (at + length > kBar) length = kBar - at;
        if (r % 16 == 5) {  // a rest
          at += length;
          continue;
        }
        degree += static_cast<int>((r >> 8) % 5) - 2;
        degree = std::clamp(degree, -3, 12);
        uint32_t on = start + at + Late(t);
        // Legato: some notes reach into the next one.
        uint32_t held = (r >> 12) % 3 == 0 ? length + 30 : length * 9 / 10;
        t.Note(on, held, h.ScaleKey(degree, 72), Vary(t, 88, 14));
        for (uint32_t c = 0; c < length; c += 80)
          t.Control(on + c, 11, 90 + static_cast<int>(c * 30 / length));
        if (length >= kBeat) {
          for (uint32_t c = 0; c < length; c += 40)
            t.Bend(on + c, 8192 + ((c / 40) % 2 ? 300 : -300));
          t.Bend(on + length, 8192);
        }
        at += length;
      }
      break;
    }
    case Role::Arp:
      // Sixteenths up and down the chord over two octaves.
      for (uint32_t i = 0; i < 16; ++i) {
        int n = static_cast<int>(i % 12 < 6 ? i % 12 : 12 - i % 12);
        t.Note(start + i * kBeat / 4 + Late(t), 100, h.ChordTone(n, 60),
               Vary(t, i % 4 == 0 ? 90 : 70, 6));
      }
      break;
    case Role::Strings:
      // Half-bar chords that swell and fade with the expression controller.
      for (uint32_t half = 0; half < 2; ++half) {
        uint32_t at = start + half * 2 * kBeat;
        for (int n = 0; n < 3; ++n)
          t.Note(at + Late(t), 2 * kBeat - 10, h.ChordTone(n + static_cast<int>(half), 55),
                 Vary(t, 72, 6));
        for (uint32_t c = 0; c < 2 * kBeat; c += 60) {
          int phase = static_cast<int>(c < kBeat ? c : 2 * kBeat - c);
          t.Control(at + c, 11, 60 + phase * 60 / static_cast<int>(kBeat));
        }
      }
      break;
    case Role::Drums:
      // Kick on 1 and 3, snare on 2 and 4, closed hi-hat in eighths, an
      // open one before the bar line and a crash at each section.
      if (bar % kSectionBars == 0) t.Note(start, 60, 49, 110);
      for (uint32_t i = 0; i < 8; ++i) {
        uint32_t at = start + i * kBeat / 2;
        if (i == 0 || i == 4 || (i == 5 && bar % 2)) t.Note(at, 60, 36, Vary(t, 110, 6));
        if (i == 2 || i == 6) t.Note(at, 60, 38, Vary(t, 104, 8));
        t.Note(at, 60, i == 7 && bar % 4 == 3 ? 46 : 42, Vary(t, i % 2 ? 60 : 80, 8));
      }
      break;
  }
}

// The conductor track: name, GM reset, time and key signatures and the tempo
// map, written as the bars are made.
class Conductor {
 public:
  Conductor() : writer_(4096) {}
  size_t size() const { return writer_.size(); }

  void Start() {
    Meta(0, 0x03, "Conductor");
    static const uint8_t kReset[] = {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    writer_.Raw(0, kReset, sizeof kReset);
    static const uint8_t kFourFour[] = {4, 2, 24, 8};
    writer_.Meta(0, 0x58, kFourFour, 4);
  }
  void Bar(uint32_t bar, uint32_t start, const Harmony& h, uint32_t tempo) {
    if (bar % kSectionBars == 0) {
      // Key signature: sharps or flats of the tonic, major.
      static const int8_t kFifths[12] = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};
      uint8_t key[] = {static_cast<uint8_t>(kFifths[h.tonic]), 0};
      writer_.Meta(start - written_, 0x59, key, 2);
      written_ = start;
      Tempo(start, tempo);
    }
    if (bar % kSectionBars == kSectionBars - 1) {  // a ritardando, beat by beat
      for (uint32_t i = 1; i < 4; ++i) Tempo(start + i * kBeat, tempo + tempo * i / 16);
    }
  }
  std::vector<uint8_t> Finish() { return writer_.Finish(); }

 private:
  void Tempo(uint32_t time, uint32_t tempo) {
    writer_.Tempo(time - written_, tempo);
    written_ = time;
  }
  void Meta(uint32_t delta, uint8_t type, const char* text) {
    writer_.Meta(delta, type, reinterpret_cast<const uint8_t*>(text),
                 static_cast<uint8_t>(std::char_traits<char>::length(text)));
  }
  TrackWriter writer_;
  uint32_t written_ = 0;
};

}  // namespace

std::vector<uint8_t> SequencerSong(size_t targetBytes, uint32_t seed) {
  static const Role kRoles[15] = {Role::Piano,   Role::Bass,    Role::Pad,   Role::Lead,
                                  Role::Arp,     Role::Strings, Role::Piano, Role::Lead,
                                  Role::Arp,     Role::Drums,   Role::Pad,   Role::Bass,
                                  Role::Strings, Role::Lead,    Role::Piano};
  static const uint8_t kPrograms[7] = {0, 33, 89, 81, 5, 48, 0};
  static const char* const kNames[7] = {"Piano", "Bass", "Pad", "Lead", "Arp", "Strings", "Drums"};
  static const int kProgressions[5][4] = {
      {0, 5, 3, 4}, {0, 3, 4, 0}, {1, 4, 0, 0}, {0, 4, 5, 3}, {5, 3, 0, 4}};
  Rng song{seed};
  std::vector<InstrumentTrack> tracks;
  for (uint8_t ch = 0; ch < 15; ++ch) {
    InstrumentTrack& t = tracks.emplace_back(kRoles[ch], ch, seed * 7919u + ch + 1u);
    int role = static_cast<int>(kRoles[ch]);
    t.Name(kNames[role]);
    t.Program(kPrograms[role]);
    t.Control(0, 7, 100);
    t.Control(0, 10, 16 + ch * 6);
    t.Control(0, 91, 40);
  }
  Conductor conductor;
  conductor.Start();
  Harmony h{0, 0};
  const int* progression = kProgressions[0];
  uint32_t tempo = 500000;
  size_t total = 0;
  for (uint32_t bar = 0; total < targetBytes; ++bar) {
    if (bar % kSectionBars == 0) {
      h.tonic = static_cast<int>(song.Next() % 12);
      progression = kProgressions[song.Next() % 5];
      tempo = 60000000u / (96 + song.Next() % 48);
    }
    h.degree = progression[bar % 4];
    uint32_t start = bar * kBar;
    conductor.Bar(bar, start, h, tempo);
    total = conductor.size();
    for (InstrumentTrack& t : tracks) {
      PlayBar(t, h, bar, start);
      t.Flush(start + kBar);
      total += t.size();
    }
  }
  std::vector<std::vector<uint8_t>> bodies;
  bodies.push_back(conductor.Finish());
  for (InstrumentTrack& t : tracks) bodies.push_back(t.Finish());
  return Smf(bodies);
}

}  // namespace quilmo::bench
