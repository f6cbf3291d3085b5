// The merge pass, run twice per job. Pass 1 (Shaping) merges the input
// tracks in time order, drops what the device does not need, moves every
// kept channel event onto the output channel and hands notes to the note
// rules. Pass 2 (CleanUp) merges the shaped stream with the early note-offs
// and drops the note events that no longer fit once those stand in place.
// Every event either pass writes carries its own status byte and its delta
// from the previous event written.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/engine.h"
#include "engine/note_rules.h"
#include "engine/pass_state.h"
#include "engine/track_chooser.h"
#include "engine/track_reader.h"

namespace quilmo {
namespace {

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
        trackCount_(std::clamp<int32_t>(trackCount, 0, kMaxTracks)),
        notes_(ps_, settings, state.params, state.merged, state.earlyOff) {}

  int32_t Run();

 private:
  static constexpr bool Shaping() { return kMode == PassMode::Shaping; }
  static constexpr TimeRule kTimeRule = Shaping() ? TimeRule::Forward : TimeRule::Exact;
  TrackCursor& Chosen() { return st_.TrackTable[ps_.chosenTrack]; }

  void SetThresholds(double msPerTick) {
    ps_.sameWindowTicks = ToTicks(p_.sameWindowMs, msPerTick);
    ps_.earlyOffTicks = ToTicks(p_.earlyOffMs, msPerTick);
    ps_.maxNoteTicks = ToTicks(p_.maxNoteMs, msPerTick);
    ps_.endTimeTicks = ToTicks(p_.endTimeMs, msPerTick);
  }
  void CountVolumes();
  int32_t LoudestTrackVolume() const;
  void SetTrackVolume(TrackCursor& t, uint8_t value);

  void ChannelEvent(uint8_t status, uint8_t d1, uint8_t d2);
  void OtherEvent(uint8_t status);
  void Controller(uint8_t number, uint8_t value);
  void MetaEvent();
  void CleanUpNote(uint8_t type, uint8_t key);
  int32_t Result() const;

  ConversionState& st_;
  const Settings& set_;
  const ConversionParams& p_;
  ByteStream& out_;
  int32_t trackCount_;
  PassState ps_;
  NoteRules notes_;
  // Track volumes counted per value, with a bit per value that some track
  // holds; volumesCounted_ is false when a record was set up with a volume
  // outside 0..127, and the tracks are then looked at one by one.
  bool volumesCounted_ = true;
  uint64_t volumeBits_[2] = {0, 0};
};

template <PassMode kMode>
void MergePass<kMode>::CountVolumes() {
  for (int i = 0; i < trackCount_; ++i) {
    int32_t v = st_.TrackTable[i].volume;
    if (v < 0 || v > 127) {
      volumesCounted_ = false;
      return;
    }
    ++ps_.tracksAtVolume[v];
    volumeBits_[v >> 6] |= uint64_t{1} << (v & 63);
  }
}

template <PassMode kMode>
int32_t MergePass<kMode>::LoudestTrackVolume() const {
  if (volumesCounted_) {
    if (volumeBits_[1] != 0) return 127 - __builtin_clzll(volumeBits_[1]);
    if (volumeBits_[0] != 0) return 63 - __builtin_clzll(volumeBits_[0]);
    return 0;
  }
  int32_t m = 0;
  for (int i = 0; i < trackCount_; ++i) m = std::max(m, st_.TrackTable[i].volume);
  return m;
}

template <PassMode kMode>
void MergePass<kMode>::SetTrackVolume(TrackCursor& t, uint8_t value) {
  if (volumesCounted_) {
    int32_t old = t.volume;
    if (--ps_.tracksAtVolume[old] == 0) volumeBits_[old >> 6] &= ~(uint64_t{1} << (old & 63));
    ++ps_.tracksAtVolume[value];
    volumeBits_[value >> 6] |= uint64_t{1} << (value & 63);
  }
  t.volume = value;
}

template <PassMode kMode>
int32_t MergePass<kMode>::Run() {
  // Thresholds start at 120 beats per minute.
  SetThresholds(MsPerTick(500000.0, p_.division));
  ps_.loudestVolume = p_.initialVolume;
  if (Shaping()) {
    st_.earlyOff.lastTime = 0;
    CountVolumes();
  }

  TrackCursor* tracks = st_.TrackTable;
  for (int i = 0; i < trackCount_; ++i) AdvanceTrack<kTimeRule>(tracks[i]);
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

    // The event is read into locals: a byte written to a stream may alias
    // anything, and must not send every later read of the track to memory.
    const uint8_t* in = t.start;
    ptrdiff_t read = t.read;
    const ptrdiff_t end = t.end;
    uint8_t status = ReadStatus(in, read, end, t.runningStatus);

    if (status >= 0x80 && status <= 0xEF) {
      ptrdiff_t size = ChannelDataSize(status);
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
      w[n++] = static_cast<uint8_t>((status & 0xF0) + p_.outputChannel);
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
      out_.Put(status);
      OtherEvent(status);
    }

    if constexpr (Shaping()) notes_.Sweep();
    if (ps_.dropped) {
      out_.Rewind(ps_.eventStart);  // its delta goes, the time passes on
    } else {
      ps_.lastWrittenTime = ps_.currentTime;
    }
    AdvanceTrack<kTimeRule>(t);
    // A next event at the same tick keeps this track first: every track of a
    // lower index lies later, and the key in the tree is unchanged.
    if (t.nextTime != eventTime) c = chooser.Update(c, t.nextTime);
  }

  if (Shaping() && ps_.earlyOffOutOfOrder) SortEarlyOffs(st_.earlyOff);
  return Result();
}

template <PassMode kMode>
void MergePass<kMode>::OtherEvent(uint8_t status) {
  TrackCursor& t = Chosen();
  if (status == 0xFF) {
    MetaEvent();
  } else if (status >= 0xF0) {
    SkipSystemMessage(t, status);
    ps_.dropped = true;
  } else {
    SkipOrphanData(t);
    ps_.dropped = true;
  }
}

template <PassMode kMode>
void MergePass<kMode>::ChannelEvent(uint8_t status, uint8_t d1, uint8_t d2) {
  if (HasBadData(d1, d2)) {  // changes no note, volume or pan
    ps_.dropped = true;
    return;
  }
  uint8_t type = status & 0xF0;
  if (!Shaping()) {
    if (type == 0x80 || type == 0x90) CleanUpNote(type, d1);
    return;  // every other channel message (volume, pedal) passes
  }
  int channel = status & 0x0F;
  if (set_.ChgSetCH[channel] == 0) {  // a channel left out: nothing of it takes effect
    ps_.dropped = true;
    return;
  }
  switch (type) {
    case 0x80: notes_.NoteOff(d1); break;
    case 0x90: notes_.NoteOn(d1, d2, channel, Chosen()); break;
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
      SetTrackVolume(t, value);
      if (value > ps_.loudestVolume) {
        ps_.loudestVolume = value;
      } else if (value == ps_.loudestVolume) {
        ps_.dropped = true;
      } else {
        int32_t m = LoudestTrackVolume();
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
      t.panFactor = PanFactor(value);
      ps_.dropped = true;
      break;
    case 64:  // the sustain pedal passes
      break;
    default:
      ps_.dropped = true;
      break;
  }
}

template <PassMode kMode>
void MergePass<kMode>::MetaEvent() {
  TrackCursor& t = Chosen();
  MetaSpan m;
  if (!ReadMeta(t, m)) {
    // The type, the length or the data run past the track's end.
    t.read = t.end + 1;
    ps_.dropped = true;
    return;
  }
  out_.Put(m.type);
  // The length is copied byte for byte as read, then the data. A length
  // spread over more than the four bytes a quantity may take would leave a
  // file no reader can follow: it is written in its standard form instead.
  if (m.dataPos - m.lengthPos <= 4) {
    size_t copied = static_cast<size_t>(m.dataPos + m.length - m.lengthPos);
    std::memcpy(out_.Extend(copied), t.start + m.lengthPos, copied);
  } else {
    WriteVarLen(out_, m.length);
    std::memcpy(out_.Extend(static_cast<size_t>(m.length)), t.start + m.dataPos,
                static_cast<size_t>(m.length));
  }
  if (Shaping()) {
    if (m.type == 0x51) SetThresholds(MsPerTick(TempoOf(t, m), p_.division));
    if (m.type == 0x2F) {
      ps_.sawEndOfTrack = true;
      ps_.lastEndOfTrack = std::max(ps_.lastEndOfTrack, ps_.currentTime);
    }
  }
  if (!IsKeptMeta(m.type)) ps_.dropped = true;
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
  if (mode == PassMode::Shaping) {
    return MergePass<PassMode::Shaping>(state, settings, trackCount).Run();
  }
  return MergePass<PassMode::CleanUp>(state, settings, trackCount).Run();
}

}  // namespace quilmo
