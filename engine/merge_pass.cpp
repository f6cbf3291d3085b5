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
#include "engine/merge_order.h"
#include "engine/note_rules.h"
#include "engine/pass_state.h"
#include "engine/report_counter.h"
#include "engine/track_reader.h"

namespace quilmo {
namespace {

// One class for both passes, compiled once per mode so that each pass
// carries only its own tests, and once more with the report's counters.
template <PassMode kMode, class Count>
class MergePass : private CountOwner<Count> {
 public:
  MergePass(ConversionState& state, const Settings& settings, int32_t trackCount)
      : CountOwner<Count>(state.report),
        st_(state),
        set_(settings),
        p_(state.params),
        out_(state.merged),
        trackCount_(std::clamp<int32_t>(trackCount, 0, kMaxTracks)),
        notes_(ps_, settings, state.params, state.merged, state.earlyOff, this->counter()) {}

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

  void StartEvent(int32_t time, int track);
  void WriteChannelEvent(uint8_t status, uint8_t d1, uint8_t d2);
  void EndEvent();
  void ShapeEvent(const MergeItem& e);
  void CleanUpEvent(TrackCursor& t, int track);
  void Controller(uint8_t status, uint8_t number, uint8_t value);
  void MetaEvent(const TrackCursor& t, const MetaSpan& m);
  void CleanUpNote(uint8_t type, uint8_t key);
  int32_t Result() const;

  ConversionState& st_;
  const Settings& set_;
  const ConversionParams& p_;
  ByteStream& out_;
  int32_t trackCount_;
  PassState ps_;
  NoteRules<Count> notes_;
  // Track volumes counted per value, with a bit per value that some track
  // holds; volumesCounted_ is false when a record was set up with a volume
  // outside 0..127, and the tracks are then looked at one by one.
  bool volumesCounted_ = true;
  uint64_t volumeBits_[2] = {0, 0};
};

template <PassMode kMode, class Count>
void MergePass<kMode, Count>::CountVolumes() {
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

template <PassMode kMode, class Count>
int32_t MergePass<kMode, Count>::LoudestTrackVolume() const {
  if (volumesCounted_) {
    if (volumeBits_[1] != 0) return 127 - __builtin_clzll(volumeBits_[1]);
    if (volumeBits_[0] != 0) return 63 - __builtin_clzll(volumeBits_[0]);
    return 0;
  }
  int32_t m = 0;
  for (int i = 0; i < trackCount_; ++i) m = std::max(m, st_.TrackTable[i].volume);
  return m;
}

template <PassMode kMode, class Count>
void MergePass<kMode, Count>::SetTrackVolume(TrackCursor& t, uint8_t value) {
  if (volumesCounted_) {
    int32_t old = t.volume;
    if (--ps_.tracksAtVolume[old] == 0) volumeBits_[old >> 6] &= ~(uint64_t{1} << (old & 63));
    ++ps_.tracksAtVolume[value];
    volumeBits_[value >> 6] |= uint64_t{1} << (value & 63);
  }
  t.volume = value;
}

template <PassMode kMode, class Count>
int32_t MergePass<kMode, Count>::Run() {
  // Thresholds start at 120 beats per minute.
  SetThresholds(MsPerTick(500000.0, p_.division));
  ps_.loudestVolume = p_.initialVolume;
  TrackCursor* tracks = st_.TrackTable;
  if constexpr (Shaping()) {
    st_.earlyOff.lastTime = 0;
    CountVolumes();
    for (int i = 0; i < trackCount_; ++i) AdvanceTrack<TimeRule::Forward>(tracks[i]);
    MergeOrder order(tracks, trackCount_);
    for (MergeOrder::Span run = order.Next(); run.begin != run.end; run = order.Next()) {
      for (const MergeItem* e = run.begin; e != run.end; ++e) ShapeEvent(*e);
    }
    if (ps_.earlyOffOutOfOrder) SortEarlyOffs(st_.earlyOff);
    this->counter().ShapingDone();
  } else {
    // Two streams: the smaller time first, the shaped stream on equal times.
    for (int i = 0; i < trackCount_; ++i) AdvanceTrack<TimeRule::Exact>(tracks[i]);
    while (trackCount_ > 0) {
      int c = trackCount_ == 2 && tracks[1].nextTime < tracks[0].nextTime ? 1 : 0;
      if (tracks[c].nextTime == kExhausted) break;
      CleanUpEvent(tracks[c], c);
    }
  }
  return Result();
}

template <PassMode kMode, class Count>
inline void MergePass<kMode, Count>::StartEvent(int32_t time, int track) {
  ps_.currentTime = time;
  ps_.chosenTrack = track;
  ps_.eventStart = out_.write();
  ps_.dropped = false;
}

template <PassMode kMode, class Count>
inline void MergePass<kMode, Count>::WriteChannelEvent(uint8_t status, uint8_t d1, uint8_t d2) {
  // Delta, status moved onto the output channel and two data bytes as read,
  // stored straight into room made once for the whole event.
  int32_t delta = ps_.currentTime - ps_.lastWrittenTime;
  if (static_cast<uint32_t>(delta) >= 0x80) {
    WriteLongVarLen(out_, delta);
    out_.MakeRoom(3);
  } else {
    out_.MakeRoom(4);
    out_.Append(static_cast<uint8_t>(delta));
  }
  ps_.statusPos = out_.write();
  out_.Append(static_cast<uint8_t>((status & 0xF0) + p_.outputChannel));
  out_.Append(d1);
  out_.Append(d2);
}

template <PassMode kMode, class Count>
inline void MergePass<kMode, Count>::EndEvent() {
  if (ps_.dropped) {
    out_.Rewind(ps_.eventStart);  // its delta goes, the time passes on
  } else {
    ps_.lastWrittenTime = ps_.currentTime;
  }
}

template <PassMode kMode, class Count>
inline void MergePass<kMode, Count>::ShapeEvent(const MergeItem& e) {
  StartEvent(e.time, e.track);
  uint8_t status = e.status;
  if (status >= 0x80 && status <= 0xEF) {
    // A cut-off event, a data byte of 128 or more (which would read as a
    // status byte in any player and lies outside the key table) and a
    // channel left out change nothing: no note, volume or pan.
    int channel = status & 0x0F;
    if (HasBadData(e.d1, e.d2) || set_.ChgSetCH[channel] == 0) {
      ps_.dropped = true;
    } else {
      switch (status & 0xF0) {
        case 0x80:
          WriteChannelEvent(status, e.d1, e.d2);
          notes_.NoteOff(e.d1);
          break;
        case 0x90:
          WriteChannelEvent(status, e.d1, e.d2);
          notes_.NoteOn(e.d1, e.d2, channel, Chosen());
          break;
        case 0xB0:
          Controller(status, e.d1, e.d2);
          break;
        default:
          ps_.dropped = true;
          break;  // pressure, program, pitch bend
      }
    }
  } else if (status == 0xFF) {
    TrackCursor t = st_.TrackTable[e.track];
    t.read = e.read;
    MetaSpan m;
    if (ReadMeta(t, m)) {
      MetaEvent(t, m);
    } else {
      ps_.dropped = true;  // the type, the length or the data run past the track's end
    }
  } else {
    ps_.dropped = true;  // system messages and data before any status byte
  }
  this->counter().Shaped(e, st_.TrackTable[e.track], ps_, set_);
  notes_.Sweep();
  EndEvent();
}

template <PassMode kMode, class Count>
inline void MergePass<kMode, Count>::CleanUpEvent(TrackCursor& t, int track) {
  StartEvent(t.nextTime, track);
  const ptrdiff_t end = t.end;
  [[maybe_unused]] const ptrdiff_t at = t.read;  // the status byte, for the report
  uint8_t status = ReadStatus(t.start, t.read, end, t.runningStatus);
  if (status >= 0x80 && status <= 0xEF) {
    ptrdiff_t size = ChannelDataSize(status);
    if (end - t.read + 1 < size) {
      t.read = end + 1;
      ps_.dropped = true;
    } else {
      uint8_t d1 = t.start[t.read];
      uint8_t d2 = size == 2 ? t.start[t.read + 1] : 0;
      t.read += size;
      if (HasBadData(d1, d2)) {
        ps_.dropped = true;
      } else {
        WriteChannelEvent(status, d1, d2);
        if (size == 1) out_.Rewind(out_.write() - 1);
        uint8_t type = status & 0xF0;
        if (type == 0x80 || type == 0x90) CleanUpNote(type, d1);
        // every other channel message (volume, pedal) passes
        this->counter().CleanedUp(track, at, status, d1, d2, ps_.dropped, ps_.currentTime);
      }
    }
  } else if (status == 0xFF) {
    // Read to its end before a byte is written: pass 2 writes over the
    // stream it reads.
    MetaSpan m;
    if (ReadMeta(t, m)) {
      MetaEvent(t, m);
    } else {
      t.read = t.end + 1;
      ps_.dropped = true;
    }
  } else if (status >= 0xF0) {
    SkipSystemMessage(t, status);
    ps_.dropped = true;
  } else {
    SkipOrphanData(t);
    ps_.dropped = true;
  }
  EndEvent();
  AdvanceTrack<TimeRule::Exact>(t);
}

template <PassMode kMode, class Count>
void MergePass<kMode, Count>::Controller(uint8_t status, uint8_t number, uint8_t value) {
  TrackCursor& t = Chosen();
  switch (number) {
    case 7: {
      // Only the loudest track volume reaches the device: a CC7 is written
      // when that maximum changes, carrying the new maximum.
      SetTrackVolume(t, value);
      if (value > ps_.loudestVolume) {
        ps_.loudestVolume = value;
        WriteChannelEvent(status, number, value);
      } else if (value < ps_.loudestVolume) {
        int32_t m = LoudestTrackVolume();
        if (m != ps_.loudestVolume) {
          ps_.loudestVolume = m;
          WriteChannelEvent(status, number, static_cast<uint8_t>(m));
          break;
        }
        ps_.dropped = true;
      } else {
        ps_.dropped = true;
      }
      break;
    }
    case 10:  // pan weights the velocities instead of reaching the device
      t.panFactor = PanFactor(value);
      ps_.dropped = true;
      break;
    case 64:  // the sustain pedal passes
      WriteChannelEvent(status, number, value);
      break;
    default:
      ps_.dropped = true;
      break;
  }
}

template <PassMode kMode, class Count>
void MergePass<kMode, Count>::MetaEvent(const TrackCursor& t, const MetaSpan& m) {
  if (Shaping()) {
    if (m.type == 0x51) SetThresholds(MsPerTick(TempoOf(t, m), p_.division));
    if (m.type == 0x2F) {
      ps_.sawEndOfTrack = true;
      ps_.lastEndOfTrack = std::max(ps_.lastEndOfTrack, ps_.currentTime);
    }
  }
  if (!IsKeptMeta(m.type)) {
    ps_.dropped = true;
    return;
  }
  WriteVarLen(out_, ps_.currentTime - ps_.lastWrittenTime);
  ps_.statusPos = out_.write();
  out_.MakeRoom(2);
  out_.Append(0xFF);
  out_.Append(m.type);
  // The length is copied byte for byte as read, then the data. A length
  // spread over more than the four bytes a quantity may take would leave a
  // file no reader can follow: it is written in its standard form instead.
  if (m.dataPos - m.lengthPos <= 4) {
    size_t copied = static_cast<size_t>(m.dataPos + m.length - m.lengthPos);
    out_.Put(t.start + m.lengthPos, copied);
  } else {
    WriteVarLen(out_, m.length);
    out_.Put(t.start + m.dataPos, static_cast<size_t>(m.length));
  }
}

template <PassMode kMode, class Count>
void MergePass<kMode, Count>::CleanUpNote(uint8_t type, uint8_t key) {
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

template <PassMode kMode, class Count>
int32_t MergePass<kMode, Count>::Result() const {
  if (!Shaping()) return ps_.lastWrittenTime;
  if (set_.EndT_F == 0) return ps_.endTimeTicks;
  // Added to the input's own end, its last End of Track, counted from the
  // last event written; never before that event.
  int32_t end =
      ps_.sawEndOfTrack ? std::max(ps_.lastEndOfTrack, ps_.lastWrittenTime) : ps_.lastWrittenTime;
  int64_t delta = int64_t{end} - ps_.lastWrittenTime + ps_.endTimeTicks;
  return static_cast<int32_t>(std::min<int64_t>(delta, kMaxTime));
}

}  // namespace

#ifndef QUILMO_COUNTING_PASS
// The passes with the report's counters: engine/merge_pass_counting.cpp
// compiles this file once more, so that their code stays out of this unit
// and the passes here are compiled as if the counters did not exist.
int32_t RunCountingMergePass(ConversionState& state, const Settings& settings, int32_t trackCount,
                             PassMode mode);

namespace {

// The passes without counters, in a function of their own: the test of the
// report stays out of their code.
__attribute__((noinline)) int32_t RunPlainMergePass(ConversionState& state,
                                                    const Settings& settings, int32_t trackCount,
                                                    PassMode mode) {
  if (mode == PassMode::Shaping) {
    return MergePass<PassMode::Shaping, NoCount>(state, settings, trackCount).Run();
  }
  return MergePass<PassMode::CleanUp, NoCount>(state, settings, trackCount).Run();
}

}  // namespace

int32_t RunMergePass(ConversionState& state, const Settings& settings, int32_t trackCount,
                     PassMode mode) {
  if (state.report != nullptr) return RunCountingMergePass(state, settings, trackCount, mode);
  return RunPlainMergePass(state, settings, trackCount, mode);
}
#else
int32_t RunCountingMergePass(ConversionState& state, const Settings& settings, int32_t trackCount,
                             PassMode mode) {
  if (mode == PassMode::Shaping) {
    return MergePass<PassMode::Shaping, ReportCounter>(state, settings, trackCount).Run();
  }
  return MergePass<PassMode::CleanUp, ReportCounter>(state, settings, trackCount).Run();
}
#endif

}  // namespace quilmo
