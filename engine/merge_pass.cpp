// The merge pass that both conversion passes run: pass 1 (Shaping) merges
// the input tracks, filters and shapes the notes; pass 2 (CleanUp) merges the
// shaped stream with the early note-offs and removes note events that no
// longer fit.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/engine.h"

namespace quilmo {
namespace {

// Absolute tick times in pass 1 never pass this value: every delta between
// two of them then fits the four bytes a Standard MIDI File allows (at
// division 480 and 120 beats per minute that is some 77 hours of music).
constexpr int32_t kMaxTime = 0x0FFFFFFF;
constexpr size_t kNoPosition = std::numeric_limits<size_t>::max();

struct NoteSlot {
  int32_t edgeTime = 0;
  int32_t strikes = 0;
  int32_t folds = 0;
  size_t velocityPos = kNoPosition;
};

using NoteTable = std::array<NoteSlot, 128>;

struct PassState {
  int32_t currentTime = 0;
  int32_t lastWrittenTime = 0;
  size_t eventStart = 0;
  size_t statusPos = 0;  // where the current event's status byte stands
  bool dropped = false;
  int chosenTrack = 0;
  int32_t sameWindowTicks = 0;
  int32_t earlyOffTicks = 0;
  int32_t maxNoteTicks = 0;
  int32_t endTimeTicks = 0;
  int32_t loudestVolume = 0;
  NoteTable notes;

  // The sweep after every event looks for keys that have sounded for
  // maxNoteTicks. soundingKeys counts the keys with strikes above 0, and
  // earliestEdge is never later than the edgeTime of any of them, so the
  // sweep can tell in one comparison that no key is due.
  int soundingKeys = 0;
  int32_t earliestEdge = 0;

  bool earlyOffOutOfOrder = false;
  bool sawEndOfTrack = false;
  int32_t lastEndOfTrack = 0;
};

// A millisecond setting in ticks at msPerTick, truncated toward zero. A
// quotient that is not a finite number (a Set Tempo of 0) or that is larger
// than any time a track can reach counts as the largest time; 0 / 0 as 0.
int32_t ToTicks(int32_t ms, double msPerTick) {
  double q = static_cast<double>(ms) / msPerTick;
  if (!(q >= 0.0)) return 0;
  if (q >= static_cast<double>(kMaxTime)) return kMaxTime;
  return static_cast<int32_t>(q);
}

// 64-bit products that stop at +-2^62 instead of overflowing: settings file
// percentages may hold any 32-bit value.
int64_t SatMul(int64_t a, int64_t b) {
  constexpr int64_t kLimit = int64_t{1} << 62;
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r) || r > kLimit || r < -kLimit) {
    return ((a < 0) != (b < 0)) ? -kLimit : kLimit;
  }
  return r;
}

uint8_t LimitVelocity(int64_t v) {
  // A percentage below 0 from an edited settings file can make the value
  // negative: such a note is written silent rather than wrapped.
  return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 127));
}

// Picks the track with the smallest nextTime, the lowest index on equal
// times, by a tournament over at most 64 leaves: after one track advances
// only its path to the root is replayed. A node holds the key
// nextTime * 128 + index, so that one comparison orders by time, then index.
class TrackChooser {
 public:
  explicit TrackChooser(const TrackCursor* tracks, int count) : count_(count) {
    while (leaves_ < count_) leaves_ *= 2;
    for (int i = 0; i < leaves_; ++i) {
      node_[leaves_ + i] = i < count_ ? Key(tracks[i].nextTime, i) : kNone;
    }
    for (int n = leaves_ - 1; n >= 1; --n) node_[n] = std::min(node_[2 * n], node_[2 * n + 1]);
  }

  // The chosen track, or -1 when there is none.
  int Best() const { return node_[1] == kNone ? -1 : static_cast<int>(node_[1] & 127); }

  // Returns the new best track, as Best() would.
  int Update(int track, int32_t nextTime) {
    // Only siblings are loaded on the way up: the new minimum stays in a
    // register instead of making each level wait for the store below it.
    int n = leaves_ + track;
    int64_t v = Key(nextTime, track);
    node_[n] = v;
    for (; n > 1; n /= 2) {
      v = std::min(v, node_[n ^ 1]);
      node_[n / 2] = v;
    }
    return v == kNone ? -1 : static_cast<int>(v & 127);
  }

 private:
  static constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
  static int64_t Key(int32_t time, int index) { return int64_t{time} * 128 + index; }

  int count_;
  int leaves_ = 1;
  int64_t node_[2 * kMaxTracks] = {};
};

// One class for both passes, compiled once per mode so that each pass
// carries only its own tests.
template <PassMode kMode>
class MergePass {
 public:
  MergePass(ConversionState& state, const Settings& settings, int32_t trackCount)
      : st_(state),
        set_(settings),
        p_(state.params),
        out_(state.merged),
        trackCount_(std::clamp<int32_t>(trackCount, 0, kMaxTracks)) {}

  int32_t Run();

 private:
  static constexpr bool Shaping() { return kMode == PassMode::Shaping; }
  TrackCursor& Chosen() { return st_.TrackTable[ps_.chosenTrack]; }
  void Push(uint8_t b) { out_.Put(b); }
  void SetThresholds(double msPerTick);
  void Advance(TrackCursor& t);
  void DropRestOfTrack(TrackCursor& t) {
    t.read = t.end + 1;
    ps_.dropped = true;
  }

  void ChannelEvent(uint8_t status, uint8_t d1, uint8_t d2);
  void OtherEvent(uint8_t status);
  void Controller(uint8_t number, uint8_t value);
  void MetaEvent();
  void SystemMessage(uint8_t status);

  void CleanUpNote(uint8_t type, uint8_t key);
  void NoteOn(uint8_t key, uint8_t velocity, int channel);
  void NoteOff(uint8_t key);
  void NoteOnZero(uint8_t key);
  int64_t ScaledVelocity(uint8_t velocity, int channel) const;
  int64_t Superpose(int64_t n, const NoteSlot& slot) const;
  void WriteNoteOn(NoteSlot& slot, uint8_t velocity, size_t velocityPos);
  void WriteEarlyOff(uint8_t key);
  void KeyFallsSilent(NoteSlot& slot);
  void Sweep();
  void SortEarlyOffs();
  int32_t Result() const;

  ConversionState& st_;
  const Settings& set_;
  const ConversionParams& p_;
  ByteStream& out_;
  int32_t trackCount_;
  PassState ps_;
};

template <PassMode kMode>
void MergePass<kMode>::SetThresholds(double msPerTick) {
  ps_.sameWindowTicks = ToTicks(p_.sameWindowMs, msPerTick);
  ps_.earlyOffTicks = ToTicks(p_.earlyOffMs, msPerTick);
  ps_.maxNoteTicks = ToTicks(p_.maxNoteMs, msPerTick);
  ps_.endTimeTicks = ToTicks(p_.endTimeMs, msPerTick);
}

template <PassMode kMode>
inline void MergePass<kMode>::Advance(TrackCursor& t) {
  // The last byte of a track is never the start of a delta.
  if (t.read >= t.end) {
    t.nextTime = kExhausted;
    return;
  }
  int32_t delta;
  if (t.start[t.read] < 0x80) {  // most deltas: one byte
    delta = t.start[t.read++];
  } else {
    bool complete = false;
    delta = ReadVarLen(t, &complete);
    if (!complete) {  // the quantity runs off the end of the track
      t.nextTime = kExhausted;
      return;
    }
  }
  if (Shaping()) {
    // Input times only move forward and stop at kMaxTime: a delta that
    // reads negative (a broken quantity of five or more bytes) counts as 0.
    int64_t next = int64_t{t.nextTime} + std::max(delta, 0);
    t.nextTime = static_cast<int32_t>(std::min<int64_t>(next, kMaxTime));
  } else {
    // The two streams of pass 1 are read back exactly, negative deltas of
    // early note-offs included.
    t.nextTime = static_cast<int32_t>(int64_t{t.nextTime} + delta);
  }
}

template <PassMode kMode>
int32_t MergePass<kMode>::Run() {
  SetThresholds(500.0 / p_.division);
  ps_.loudestVolume = p_.initialVolume;
  if (Shaping()) st_.earlyOff.lastTime = 0;

  TrackCursor* tracks = st_.TrackTable;
  for (int i = 0; i < trackCount_; ++i) Advance(tracks[i]);
  TrackChooser chooser(tracks, trackCount_);

  for (int c = chooser.Best(); c >= 0;) {
    TrackCursor& t = tracks[c];
    const int32_t eventTime = t.nextTime;
    if (eventTime == kExhausted) break;
    ps_.currentTime = eventTime;
    ps_.chosenTrack = c;
    ps_.eventStart = out_.write();
    ps_.dropped = false;
    int32_t delta = ps_.currentTime - ps_.lastWrittenTime;

    // Every status byte, system and meta ones included, becomes the
    // track's running status. The event is read into locals: a byte written
    // to a stream may alias anything, and must not send every later read of
    // the track back to memory.
    const uint8_t* in = t.start;
    ptrdiff_t read = t.read;
    const ptrdiff_t end = t.end;
    uint8_t status = t.runningStatus;
    if (read <= end && in[read] >= 0x80) status = in[read++];
    t.runningStatus = status;

    if (status >= 0x80 && status <= 0xEF) {
      uint8_t type = status & 0xF0;
      ptrdiff_t size = (type == 0xC0 || type == 0xD0) ? 1 : 2;
      bool cut = end - read + 1 < size;  // cut off by the end of the track
      uint8_t d1 = cut ? 0 : in[read];
      uint8_t d2 = (cut || size == 1) ? 0 : in[read + 1];
      t.read = cut ? end + 1 : read + size;
      // Delta, status moved onto the output channel, data bytes as read,
      // stored straight into room made once for the whole event.
      if (static_cast<uint32_t>(delta) >= 0x80) WriteVarLen(out_, delta);
      uint8_t* w = out_.Room(4);
      size_t n = 0;
      if (static_cast<uint32_t>(delta) < 0x80) w[n++] = static_cast<uint8_t>(delta);
      w[n++] = static_cast<uint8_t>(type + p_.outputChannel);
      w[n++] = d1;
      w[n] = d2;
      out_.Extend(n + static_cast<size_t>(size) - 1);
      ps_.statusPos = out_.write() - 1 - static_cast<size_t>(size);
      if (cut) {
        ps_.dropped = true;
      } else {
        ChannelEvent(status, d1, d2);
      }
    } else {
      t.read = read;
      WriteVarLen(out_, delta);
      ps_.statusPos = out_.write();
      Push(status);
      OtherEvent(status);
    }

    if constexpr (Shaping()) Sweep();
    if (ps_.dropped) {
      out_.Rewind(ps_.eventStart);  // its delta goes, the time passes on
    } else {
      ps_.lastWrittenTime = ps_.currentTime;
    }
    Advance(t);
    // A next event at the same tick keeps this track first: every track of a
    // lower index lies later, and the key in the tree is unchanged.
    if (t.nextTime != eventTime) c = chooser.Update(c, t.nextTime);
  }

  if (Shaping() && ps_.earlyOffOutOfOrder) SortEarlyOffs();
  return Result();
}

template <PassMode kMode>
void MergePass<kMode>::OtherEvent(uint8_t status) {
  if (status == 0xFF) {
    MetaEvent();
  } else if (status >= 0xF0) {
    SystemMessage(status);
  } else {
    // Data bytes before the track's first status byte: read as an event of
    // status 0 with two data bytes, and dropped.
    TrackCursor& t = Chosen();
    t.read = std::min(t.read + 2, t.end + 1);
    ps_.dropped = true;
  }
}

template <PassMode kMode>
void MergePass<kMode>::ChannelEvent(uint8_t status, uint8_t d1, uint8_t d2) {
  uint8_t type = status & 0xF0;
  // A data byte of 128 or more (a broken file) would read as a status byte
  // in any player and lies outside the key table: such an event is dropped
  // and changes no note, volume or pan.
  if ((d1 | d2) & 0x80) {
    ps_.dropped = true;
    return;
  }

  if (!Shaping()) {
    if (type == 0x80 || type == 0x90) CleanUpNote(type, d1);
    return;
  }
  int channel = status & 0x0F;
  if (set_.ChgSetCH[channel] == 0) {
    ps_.dropped = true;
    return;
  }
  switch (type) {
    case 0x80: NoteOff(d1); break;
    case 0x90: NoteOn(d1, d2, channel); break;
    case 0xB0: Controller(d1, d2); break;
    default: ps_.dropped = true; break;  // pressure, program, pitch bend
  }
}

template <PassMode kMode>
void MergePass<kMode>::Controller(uint8_t number, uint8_t value) {
  TrackCursor& t = Chosen();
  switch (number) {
    case 7: {
      // Only the loudest track volume reaches the device: a CC7 is written
      // when that maximum changes, carrying the new maximum.
      t.volume = value;
      if (value > ps_.loudestVolume) {
        ps_.loudestVolume = value;
      } else if (value == ps_.loudestVolume) {
        ps_.dropped = true;
      } else {
        int32_t m = 0;
        for (int i = 0; i < trackCount_; ++i) m = std::max(m, st_.TrackTable[i].volume);
        if (m == ps_.loudestVolume) {
          ps_.dropped = true;
        } else {
          ps_.loudestVolume = m;
          out_[out_.write() - 1] = static_cast<uint8_t>(m);
        }
      }
      break;
    }
    case 10:  // pan weights the velocities instead of reaching the device
      t.panFactor = value <= 64 ? value + 192 : 320 - value;
      ps_.dropped = true;
      break;
    case 64:  // sustain pedal passes
      break;
    default:
      ps_.dropped = true;
      break;
  }
}

template <PassMode kMode>
void MergePass<kMode>::MetaEvent() {
  TrackCursor& t = Chosen();
  if (t.read > t.end) {
    DropRestOfTrack(t);
    return;
  }
  uint8_t type = t.start[t.read++];
  Push(type);
  ptrdiff_t lengthPos = t.read;
  bool complete = false;
  int32_t length = ReadVarLen(t, &complete);
  if (!complete || length < 0 || length > kMaxTime || length > t.end - t.read + 1) {
    DropRestOfTrack(t);  // the length or the data run past the track's end
    return;
  }
  // The length is copied byte for byte as read, then the data. A length
  // spread over more than the four bytes a quantity may take would leave a
  // file no reader can follow: it is written in its standard form instead.
  if (t.read - lengthPos <= 4) {
    size_t copied = static_cast<size_t>(t.read + length - lengthPos);
    std::memcpy(out_.Extend(copied), t.start + lengthPos, copied);
  } else {
    WriteVarLen(out_, length);
    std::memcpy(out_.Extend(static_cast<size_t>(length)), t.start + t.read,
                static_cast<size_t>(length));
  }

  if (type == 0x51 && Shaping()) {
    // The tempo is the three bytes after the first length byte; bytes past
    // the end of the track count as 0.
    uint32_t tempo = 0;
    for (ptrdiff_t i = lengthPos + 1; i <= lengthPos + 3; ++i) {
      tempo = (tempo << 8) | (i <= t.end ? t.start[i] : 0u);
    }
    SetThresholds(static_cast<double>(tempo) * 0.001 / p_.division);
  }
  t.read += length;
  if (type == 0x2F && Shaping()) {
    ps_.sawEndOfTrack = true;
    ps_.lastEndOfTrack = std::max(ps_.lastEndOfTrack, ps_.currentTime);
  }
  if (type != 0x51 && type != 0x58 && type != 0x59) ps_.dropped = true;
}

template <PassMode kMode>
void MergePass<kMode>::SystemMessage(uint8_t status) {
  TrackCursor& t = Chosen();
  ps_.dropped = true;
  if (status == 0xF0) {
    // Everything up to and including the first F7; the length is not read.
    while (t.read <= t.end && t.start[t.read++] != 0xF7) {
    }
    return;
  }
  ptrdiff_t size = status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0;
  t.read = std::min(t.read + size, t.end + 1);
}

template <PassMode kMode>
void MergePass<kMode>::CleanUpNote(uint8_t type, uint8_t key) {
  // Once the early note-offs stand in their places, a release of a silent
  // key or a strike of a sounding one no longer fits.
  NoteSlot& slot = ps_.notes[key];
  if (type == 0x80) {
    if (slot.strikes == 0) ps_.dropped = true;
    slot.strikes = 0;
  } else {
    if (slot.strikes != 0) ps_.dropped = true;
    slot.strikes = 1;
  }
}

template <PassMode kMode>
int64_t MergePass<kMode>::ScaledVelocity(uint8_t velocity, int channel) const {
  const TrackCursor& t = st_.TrackTable[ps_.chosenTrack];
  int64_t num = t.volume;
  int64_t den = ps_.loudestVolume;
  if (set_.CH_BPH != 0) {
    num *= t.panFactor;  // volumes are 0..127, pan factors 192..256
    den *= 256;
  }
  if (set_.VolSetCH[channel] == 0 && set_.CH_FM == 0) {
    // Without percentages every value stays small: 32-bit arithmetic.
    if (den == 0) return num > 0 ? 127 : 0;
    return static_cast<int32_t>(velocity * num) / static_cast<int32_t>(den);
  }
  if (set_.VolSetCH[channel] != 0) {
    num = SatMul(num, set_.CHV[channel]);
    den = SatMul(den, 100);
  }
  if (set_.CH_FM != 0) {
    num = SatMul(num, set_.CH_VM);
    den = SatMul(den, 100);
  }
  if (num > 0x800000) {
    num >>= 8;
    den >>= 8;
  }
  // No loudest volume to measure against (every track at volume 0): the
  // note is silent, unless the shift above left a huge ratio, then loudest.
  if (den == 0) return num > 0 ? 127 : 0;
  int64_t product = SatMul(velocity, num);
  if (product >= INT32_MIN && product <= INT32_MAX && den >= INT32_MIN && den <= INT32_MAX &&
      den != -1) {
    // The usual sizes: the same quotient by the much quicker 32-bit divide.
    return static_cast<int32_t>(product) / static_cast<int32_t>(den);
  }
  return product / den;
}

template <PassMode kMode>
int64_t MergePass<kMode>::Superpose(int64_t n, const NoteSlot& slot) const {
  if (set_.CH_MUL == 0) return n;
  // The softer of the two strikes is shifted right by the fold count + 1
  // and added to the louder one.
  int64_t r = out_[slot.velocityPos];
  int s = static_cast<int>((static_cast<uint32_t>(slot.folds) + 1u) & 31u);
  return r > n ? (n >> s) + r : n + (r >> s);
}

template <PassMode kMode>
void MergePass<kMode>::WriteNoteOn(NoteSlot& slot, uint8_t velocity, size_t velocityPos) {
  out_[velocityPos] = velocity;
  if (slot.strikes == 0) {
    ++ps_.soundingKeys;
    if (ps_.soundingKeys == 1 || ps_.currentTime < ps_.earliestEdge) {
      ps_.earliestEdge = ps_.currentTime;
    }
  }
  slot.folds = 1;
  slot.velocityPos = velocityPos;
  slot.edgeTime = ps_.currentTime;
  ++slot.strikes;
}

template <PassMode kMode>
void MergePass<kMode>::WriteEarlyOff(uint8_t key) {
  // The release lands earlyOffTicks ahead of the new strike, so that the
  // device can re-trigger the key; pass 2 merges it in.
  EarlyOffStream& early = st_.earlyOff;
  int32_t t = ps_.currentTime - ps_.earlyOffTicks;
  if (t < early.lastTime) ps_.earlyOffOutOfOrder = true;
  WriteVarLen(early, t - early.lastTime);
  uint8_t* w = early.Extend(3);
  w[0] = static_cast<uint8_t>(0x80 + p_.outputChannel);
  w[1] = key;
  w[2] = 0;
  early.lastTime = t;
}

template <PassMode kMode>
void MergePass<kMode>::NoteOn(uint8_t key, uint8_t velocity, int channel) {
  if (velocity == 0) {
    NoteOnZero(key);
    return;
  }
  NoteSlot& slot = ps_.notes[key];
  int64_t n = ScaledVelocity(velocity, channel);
  int32_t d = ps_.currentTime - slot.edgeTime;
  bool sounding = slot.strikes > 0;
  size_t velocityPos = ps_.statusPos + 2;

  if (sounding && d <= ps_.sameWindowTicks) {
    // Fold: the strike only raises the note already written.
    ps_.dropped = true;
    out_[slot.velocityPos] = LimitVelocity(Superpose(n, slot));
    ++slot.folds;
    ++slot.strikes;
  } else if (sounding && d <= ps_.earlyOffTicks) {
    // Too close for an early release: end the note here and strike anew.
    uint8_t v = LimitVelocity(Superpose(n, slot));
    out_[ps_.statusPos] = static_cast<uint8_t>(0x80 + p_.outputChannel);
    out_[velocityPos] = 0;
    uint8_t* w = out_.Extend(4);
    w[0] = 0;
    w[1] = static_cast<uint8_t>(0x90 + p_.outputChannel);
    w[2] = key;
    w[3] = v;
    WriteNoteOn(slot, v, out_.write() - 1);
  } else if (sounding || d < ps_.earlyOffTicks) {
    WriteEarlyOff(key);
    WriteNoteOn(slot, LimitVelocity(n), velocityPos);
  } else {
    WriteNoteOn(slot, LimitVelocity(n), velocityPos);
  }
}

template <PassMode kMode>
void MergePass<kMode>::KeyFallsSilent(NoteSlot& slot) {
  slot.edgeTime = ps_.currentTime;
  --ps_.soundingKeys;
}

template <PassMode kMode>
void MergePass<kMode>::NoteOff(uint8_t key) {
  NoteSlot& slot = ps_.notes[key];
  if (slot.strikes > 0 && --slot.strikes == 0) {
    KeyFallsSilent(slot);  // kept as written, release velocity included
  } else {
    ps_.dropped = true;
  }
  slot.folds = 0;
}

template <PassMode kMode>
void MergePass<kMode>::NoteOnZero(uint8_t key) {
  NoteSlot& slot = ps_.notes[key];
  if (slot.strikes > 0 && --slot.strikes == 0) {
    KeyFallsSilent(slot);
    out_[ps_.statusPos] = static_cast<uint8_t>(0x80 + p_.outputChannel);
  } else {
    ps_.dropped = true;
  }
  // Unlike a note-off, a release inside the same-event window keeps the
  // fold count for later superpositions.
  if (ps_.currentTime - slot.edgeTime > ps_.sameWindowTicks) slot.folds = 0;
}

template <PassMode kMode>
void MergePass<kMode>::Sweep() {
  if (ps_.soundingKeys == 0 || ps_.currentTime - ps_.earliestEdge < ps_.maxNoteTicks) return;
  int32_t earliest = kMaxTime;
  for (int k = 0; k < 128; ++k) {
    NoteSlot& slot = ps_.notes[k];
    if (slot.strikes <= 0) continue;
    if (ps_.currentTime - slot.edgeTime < ps_.maxNoteTicks) {
      earliest = std::min(earliest, slot.edgeTime);
      continue;
    }
    uint8_t off = static_cast<uint8_t>(0x80 + p_.outputChannel);
    if (!ps_.dropped) {
      Push(0);
    } else {
      // The forced note-off takes the place of the dropped event, at the
      // moment the note reached its maximum length.
      out_.Rewind(ps_.eventStart);
      ps_.currentTime = slot.edgeTime + ps_.maxNoteTicks;
      WriteVarLen(st_.merged, ps_.currentTime - ps_.lastWrittenTime);
      ps_.dropped = false;
    }
    uint8_t* w = out_.Extend(3);
    w[0] = off;
    w[1] = static_cast<uint8_t>(k);
    w[2] = 0;
    slot.edgeTime = ps_.currentTime;
    slot.folds = 0;
    slot.strikes = 0;
    --ps_.soundingKeys;
  }
  ps_.earliestEdge = earliest;
}

template <PassMode kMode>
void MergePass<kMode>::SortEarlyOffs() {
  // A Set Tempo that raised the lead can put an early note-off before the
  // one written ahead of it. Pass 2 gets them in time order (equal times
  // keep their order), so that no kept event ever goes back in time.
  struct Off {
    int32_t time;
    uint8_t bytes[3];
  };
  std::vector<Off> offs;
  TrackCursor c;
  c.start = st_.earlyOff.data();
  c.end = static_cast<ptrdiff_t>(st_.earlyOff.write()) - 1;
  int64_t time = 0;
  while (c.read + 3 <= c.end) {
    time += ReadVarLen(c);
    Off o{static_cast<int32_t>(time), {c.start[c.read], c.start[c.read + 1], c.start[c.read + 2]}};
    c.read += 3;
    offs.push_back(o);
  }
  std::stable_sort(offs.begin(), offs.end(),
                   [](const Off& a, const Off& b) { return a.time < b.time; });
  EarlyOffStream& early = st_.earlyOff;
  early.Rewind(0);
  early.lastTime = 0;
  for (const Off& o : offs) {
    WriteVarLen(early, o.time - early.lastTime);
    std::memcpy(early.Extend(3), o.bytes, 3);
    early.lastTime = o.time;
  }
}

template <PassMode kMode>
int32_t MergePass<kMode>::Result() const {
  if (!Shaping()) return ps_.lastWrittenTime;
  if (set_.EndT_F == 0) return ps_.endTimeTicks;
  // Added to the input's own end, its last End of Track, counted from the
  // last event written; never before that event.
  int32_t end = ps_.sawEndOfTrack ? std::max(ps_.lastEndOfTrack, ps_.lastWrittenTime)
                                  : ps_.lastWrittenTime;
  int64_t delta = int64_t{end} - ps_.lastWrittenTime + ps_.endTimeTicks;
  return static_cast<int32_t>(std::min<int64_t>(delta, kMaxTime));
}

}  // namespace

int32_t RunMergePass(ConversionState& state, const Settings& settings, int32_t trackCount,
                     PassMode mode) {
  if (mode == PassMode::Shaping) return MergePass<PassMode::Shaping>(state, settings, trackCount).Run();
  return MergePass<PassMode::CleanUp>(state, settings, trackCount).Run();
}

}  // namespace quilmo
