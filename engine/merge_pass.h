// The merge pass, run twice per job. Pass 1 (Shaping) merges the input
// tracks in time order, drops what the device does not need and hands
// notes to the note rules. Pass 2 (CleanUp) merges the shaped stream with
// the early note-offs, drops the note events that no longer fit once those
// stand in place and moves every channel event onto the output channel.
// Every event either pass writes carries its own status byte and its delta
// from the previous event written; every event either pass drops names its
// reason where it is dropped.
//
// One class for both passes, compiled once per mode so that each pass
// carries only its own tests, and once more with the report's counters:
// merge_pass.cpp compiles the passes without them, merge_pass_counting.cpp
// those with them, so that their code stays out of the plain passes' unit.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/engine.h"
#include "engine/merge_order.h"
#include "engine/note_rules.h"
#include "engine/pass_state.h"
#include "engine/report_counter.h"
#include "engine/track_reader.h"

namespace quilmo {
// Internal to each unit that includes it: each compiles its own passes, and
// every member is called from one place, so that all of them are inlined
// into Run. (Instantiated with external linkage they are not: 14 % more
// instructions.)
namespace {

template <PassMode kMode, class Count>
class MergePass {
 public:
  MergePass(ConversionState& state, const Settings& settings, int32_t trackCount)
      : st_(state),
        set_(settings),
        p_(state.params),
        out_(state.merged),
        trackCount_(std::clamp<int32_t>(trackCount, 0, kMaxTracks)),
        count_(state.report),
        notes_(ps_, settings, state.params, state.merged, state.earlyOff, count_) {}

  int32_t Run() {
    // Thresholds start at 120 beats per minute.
    SetThresholds(MsPerTick(500000.0, p_.division));
    TrackCursor* tracks = st_.TrackTable;
    if constexpr (Shaping()) {
      ps_.volume.Start(tracks, trackCount_, p_.initialVolume);
      for (int i = 0; i < trackCount_; ++i) AdvanceTrack<TimeRule::Forward>(tracks[i]);
      MergeOrder order(tracks, trackCount_);
      for (MergeOrder::Span run = order.Next(); run.begin != run.end; run = order.Next()) {
        for (const MergeItem* e = run.begin; e != run.end; ++e) ShapeEvent(*e);
      }
      if (ps_.earlyOffOutOfOrder) SortEarlyOffs(st_.earlyOff);
      st_.written.leftOutWithNotes = ps_.leftOutWithNotes;
      count_.ShapingDone();
    } else {
      // Two streams: the smaller time first, the shaped stream on equal times.
      for (int i = 0; i < trackCount_; ++i) AdvanceTrack<TimeRule::Exact>(tracks[i]);
      while (trackCount_ > 0) {
        int c = trackCount_ == 2 && tracks[1].nextTime < tracks[0].nextTime ? 1 : 0;
        if (tracks[c].nextTime == kExhausted) break;
        CleanUpEvent(tracks[c], c);
      }
      st_.written.noteOns = ps_.noteOnsWritten;
      st_.written.sounding = ps_.soundingWritten;
      count_.CleanUpDone();
    }
    return Result();
  }

 private:
  static constexpr bool Shaping() { return kMode == PassMode::Shaping; }
  TrackCursor& Chosen() { return st_.TrackTable[ps_.chosenTrack]; }

  void SetThresholds(double msPerTick) {
    ps_.sameWindowTicks = ToTicks(p_.sameWindowMs, msPerTick);
    ps_.earlyOffTicks = ToTicks(p_.earlyOffMs, msPerTick);
    ps_.maxNoteTicks = ToTicks(p_.maxNoteMs, msPerTick);
    ps_.endTimeTicks = ToTicks(p_.endTimeMs, msPerTick);
  }

  void StartEvent(int32_t time, int track) {
    ps_.currentTime = time;
    ps_.chosenTrack = track;
    ps_.eventStart = out_.write();
    ps_.dropped = Reason::Kept;
  }

  void WriteChannelEvent(uint8_t status, uint8_t d1, uint8_t d2) {
    // Delta, status and two data bytes as read, stored straight into room
    // made once for the whole event. The shaped stream keeps the channel
    // each event came from (the report's notes kept per channel read it
    // there); pass 2 moves every event onto the output channel.
    int32_t delta = ps_.currentTime - ps_.lastWrittenTime;
    if (static_cast<uint32_t>(delta) >= 0x80) {
      WriteLongVarLen(out_, delta);
      out_.MakeRoom(3);
    } else {
      out_.MakeRoom(4);
      out_.Append(static_cast<uint8_t>(delta));
    }
    ps_.statusPos = out_.write();
    out_.Append(Shaping() ? status : static_cast<uint8_t>((status & 0xF0) + p_.outputChannel));
    out_.Append(d1);
    out_.Append(d2);
  }

  void EndEvent() {
    if (ps_.Dropped()) {
      out_.Rewind(ps_.eventStart);  // its delta goes, the time passes on
    } else {
      ps_.lastWrittenTime = ps_.currentTime;
    }
  }

  // What no pass keeps: system messages and broken events.
  void DropUnkept(const TrackEvent& e) {
    if (e.kind == EventKind::Broken) {
      ps_.Drop(Reason::Broken);
    } else {
      ps_.Drop(e.status == 0xF0 || e.status == 0xF7 ? Reason::Sysex : Reason::OtherSystem);
    }
  }

  void ShapeEvent(const MergeItem& item) {
    StartEvent(item.time, item.track);
    TrackEvent e = EventOf(item);
    if (e.kind == EventKind::Channel) {
      // A channel left out, a cut-off event and a data byte of 128 or more
      // change nothing: no note, volume or pan.
      int channel = e.status & 0x0F;
      count_.ChannelIn(channel);
      if (set_.ChgSetCH[channel] == 0) {
        ps_.Drop(Reason::LeftOutChannel);
        count_.LeftOut(e, channel, ps_.currentTime);
        if ((e.status & 0xF0) == 0x90 && e.d2 != 0 && !HasBadData(e.d1, e.d2)) {
          ps_.leftOutWithNotes |= static_cast<uint16_t>(1u << channel);
        }
      } else if (HasBadData(e.d1, e.d2)) {
        ps_.Drop(Reason::Broken);
      } else {
        switch (e.status & 0xF0) {
          case 0x80:
            WriteChannelEvent(e.status, e.d1, e.d2);
            notes_.NoteOff(e.d1);
            count_.NoteOffIn(channel, e.d1, ps_.currentTime);
            break;
          case 0x90:
            WriteChannelEvent(e.status, e.d1, e.d2);
            notes_.NoteOn(e.d1, e.d2, channel, Chosen());
            count_.NoteOnIn(channel, e.d1, e.d2, ps_.currentTime);
            break;
          case 0xB0:
            Controller(e.status, e.d1, e.d2);
            break;
          default:  // program, pitch bend, pressure (A0 and D0)
            ps_.Drop((e.status & 0xF0) == 0xC0   ? Reason::Program
                     : (e.status & 0xF0) == 0xE0 ? Reason::PitchBend
                                                 : Reason::Pressure);
            break;
        }
      }
    } else if (e.kind == EventKind::Meta) {
      TrackCursor t = st_.TrackTable[item.track];
      t.read = item.read;
      MetaSpan m;
      if (ReadMeta(t, m)) {
        MetaEvent(t, m);
      } else {
        ps_.Drop(Reason::Broken);  // the type, the length or the data run past the track's end
      }
    } else {
      DropUnkept(e);
    }
    count_.Shaped(ps_.currentTime, ps_);
    notes_.Sweep();
    EndEvent();
  }

  void CleanUpEvent(TrackCursor& t, int track) {
    StartEvent(t.nextTime, track);
    // Read to its end before a byte is written: pass 2 writes over the
    // stream it reads.
    const TrackEvent e = ReadEvent(t, t.runningStatus);
    if (e.kind == EventKind::Channel) {
      if (HasBadData(e.d1, e.d2)) {
        ps_.Drop(Reason::Broken);
      } else {
        WriteChannelEvent(e.status, e.d1, e.d2);
        out_.Rewind(out_.write() - 2 + e.dataBytes);  // one byte shorter without d2
        uint8_t type = e.status & 0xF0;
        if (type == 0x80 || type == 0x90) CleanUpNote(type, e.d1, e.d2, track);
        // every other channel message (volume, pedal) passes
        count_.CleanedUp(track, e, ps_);
      }
    } else if (e.kind == EventKind::Meta) {
      MetaEvent(t, e.meta);
    } else {
      DropUnkept(e);
    }
    EndEvent();
    AdvanceTrack<TimeRule::Exact>(t);
  }

  void Controller(uint8_t status, uint8_t number, uint8_t value) {
    switch (number) {
      case 7:
        // Only the loudest track volume reaches the device: a CC7 is written
        // when that maximum changes, carrying the new maximum.
        if (ps_.volume.Set(Chosen(), value)) {
          WriteChannelEvent(status, number, static_cast<uint8_t>(ps_.volume.loudest));
          count_.Did(Reason::VolumeKept, ps_.currentTime, 0);
        } else {
          ps_.Drop(Reason::VolumeUnchanged);
        }
        break;
      case 10:  // pan weights the velocities instead of reaching the device
        Chosen().panFactor = PanFactor(value);
        ps_.Drop(Reason::Pan);
        break;
      case 64:  // the sustain pedal passes
        WriteChannelEvent(status, number, value);
        break;
      default:
        ps_.Drop(Reason::Controller);
        break;
    }
  }

  // The span by value: a reference would keep the whole event it belongs to
  // in memory, its data bytes stored and loaded again around every write.
  void MetaEvent(const TrackCursor& t, const MetaSpan m) {
    if (Shaping()) {
      if (m.type == 0x51) {
        uint32_t tempo = TempoOf(t, m);
        SetThresholds(MsPerTick(tempo, p_.division));
        count_.Tempo(ps_.currentTime, tempo);
      }
      if (m.type == 0x2F) {
        ps_.sawEndOfTrack = true;
        ps_.lastEndOfTrack = std::max(ps_.lastEndOfTrack, ps_.currentTime);
      }
    }
    if (!IsKeptMeta(m.type)) {
      // Types run 00 to 7F; a higher one is a broken file's.
      ps_.Drop(m.type < 0x80 ? Reason::Meta : Reason::Broken);
      if (Shaping() && m.type < 0x80) count_.MetaDropped(m.type);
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

  void CleanUpNote(uint8_t type, uint8_t key, uint8_t velocity, int track) {
    // Once the early note-offs stand in their places, a release of a silent
    // key or a strike of a sounding one no longer fits.
    NoteSlot& slot = ps_.notes[key];
    if (type == 0x80) {
      if (slot.strikes == 0) {
        ps_.Drop(track == 1 ? Reason::EarlyOffRemoved : Reason::CleanUpRelease);
      }
      slot.strikes = 0;
    } else {
      if (slot.strikes != 0) {
        ps_.Drop(Reason::CleanUpStrike);
      } else {
        ++ps_.noteOnsWritten;
        ps_.soundingWritten += velocity != 0;
      }
      slot.strikes = 1;
    }
  }

  int32_t Result() const {
    if (!Shaping()) return ps_.lastWrittenTime;
    if (set_.EndT_F == 0) return ps_.endTimeTicks;
    // Added to the input's own end, its last End of Track, counted from the
    // last event written; never before that event.
    int32_t end =
        ps_.sawEndOfTrack ? std::max(ps_.lastEndOfTrack, ps_.lastWrittenTime) : ps_.lastWrittenTime;
    int64_t delta = int64_t{end} - ps_.lastWrittenTime + ps_.endTimeTicks;
    return static_cast<int32_t>(std::min<int64_t>(delta, kMaxTime));
  }

  ConversionState& st_;
  const Settings& set_;
  const ConversionParams& p_;
  ByteStream& out_;
  int32_t trackCount_;
  PassState ps_;
  Count count_;
  NoteRules<Count> notes_;
};

}  // namespace

// The passes with the report's counters (merge_pass_counting.cpp).
int32_t RunCountingMergePass(ConversionState& state, const Settings& settings, int32_t trackCount,
                             PassMode mode);

}  // namespace quilmo
