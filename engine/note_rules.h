// The note rules of pass 1: every note-on velocity rescaled by its track's
// volume and pan and by the percentages; a strike of a sounding key folded
// into it, re-struck close, or released early through the early note-off
// stream; note-offs that close nothing dropped; and after every event the
// sweep that ends notes held for the maximum length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/engine.h"
#include "engine/pass_state.h"
#include "engine/report_counter.h"

namespace quilmo {

// 64-bit products that stop at +-2^62 instead of overflowing: settings file
// percentages may hold any 32-bit value.
inline int64_t SatMul(int64_t a, int64_t b) {
  constexpr int64_t kLimit = int64_t{1} << 62;
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r) || r > kLimit || r < -kLimit) {
    return ((a < 0) != (b < 0)) ? -kLimit : kLimit;
  }
  return r;
}

inline uint8_t LimitVelocity(int64_t v) {
  // A percentage below 0 from an edited settings file can make the value
  // negative: such a note is written silent rather than wrapped.
  return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 127));
}

// Count is NoCount or ReportCounter (engine/report_counter.h).
template <class Count>
class NoteRules {
 public:
  NoteRules(PassState& ps, const Settings& settings, const ConversionParams& params,
            ByteStream& out, EarlyOffStream& early, Count& count)
      : ps_(ps),
        set_(settings),
        out_(out),
        early_(early),
        noteOff_(static_cast<uint8_t>(0x80 + params.outputChannel)),
        count_(count) {}

  // A note-on of a kept channel, written as read (delta, status on the output
  // channel, key, velocity) with its status byte at ps.statusPos.
  __attribute__((always_inline)) void NoteOn(uint8_t key, uint8_t velocity, int channel,
                                             const TrackCursor& track) {
    if (velocity == 0) {
      NoteOnZero(key);
      return;
    }
    NoteSlot& slot = ps_.notes[key];
    int64_t n = ScaledVelocity(velocity, channel, track);
    int32_t d = ps_.currentTime - slot.edgeTime;
    bool sounding = slot.strikes > 0;
    size_t velocityPos = ps_.statusPos + 2;

    if (sounding && d <= ps_.sameWindowTicks) {
      // Fold: the strike only raises the note already written; the window
      // is measured from that note-on, not from the last folded strike.
      ps_.Drop(Reason::Folded);
      count_.Folded(ps_.currentTime, key);
      out_.Set(slot.velocityPos, LimitVelocity(Superpose(n, slot)));
      ++slot.folds;
      ++slot.strikes;
    } else if (sounding && d <= ps_.earlyOffTicks) {
      // Too close for an early release: end the note here and strike anew.
      uint8_t v = LimitVelocity(Superpose(n, slot));
      count_.Did(Reason::CloseRestrike, ps_.currentTime, key);
      out_.Set(ps_.statusPos, noteOff_);
      out_.Set(velocityPos, 0);
      out_.MakeRoom(4);
      out_.Append(0);
      out_.Append(static_cast<uint8_t>(0x90 + channel));  // the channel it came from, as read
      out_.Append(key);
      out_.Append(v);
      WriteNoteOn(slot, v, out_.write() - 1);
    } else if (sounding || d < ps_.earlyOffTicks) {
      // A sounding key, or one released less than the lead ago, ends the
      // lead ahead of the new strike so that the device can re-trigger it.
      WriteEarlyOff(key);
      WriteNoteOn(slot, LimitVelocity(n), velocityPos);
    } else {
      WriteNoteOn(slot, LimitVelocity(n), velocityPos);
    }
  }

  // A note-off of a kept channel: only the release that brings the key's
  // strikes to 0 is kept, release velocity included.
  void NoteOff(uint8_t key) {
    NoteSlot& slot = ps_.notes[key];
    if (slot.strikes > 0 && --slot.strikes == 0) {
      KeyFallsSilent(slot);
    } else {
      ps_.Drop(Reason::ClosedNothing);
    }
    slot.folds = 0;
  }

  // After every event of pass 1, kept or dropped: a key that has sounded for
  // maxNoteTicks gets a forced note-off.
  void Sweep() {
    if (ps_.soundingKeys == 0 || ps_.currentTime - ps_.earliestEdge < ps_.maxNoteTicks) return;
    int32_t earliest = kMaxTime;
    for (int k = 0; k < 128; ++k) {
      NoteSlot& slot = ps_.notes[k];
      if (slot.strikes <= 0) continue;
      if (ps_.currentTime - slot.edgeTime < ps_.maxNoteTicks) {
        earliest = std::min(earliest, slot.edgeTime);
        continue;
      }
      if (!ps_.Dropped()) {
        out_.Put(0);  // right after the event, at delta 0
      } else {
        // The forced note-off takes the place of the dropped event, at the
        // moment the note reached its maximum length.
        out_.Rewind(ps_.eventStart);
        ps_.currentTime = slot.edgeTime + ps_.maxNoteTicks;
        WriteVarLen(out_, ps_.currentTime - ps_.lastWrittenTime);
        ps_.dropped = Reason::Kept;
      }
      out_.Put(noteOff_, static_cast<uint8_t>(k), 0);
      count_.Did(Reason::Cut, ps_.currentTime, static_cast<uint8_t>(k));
      slot.edgeTime = ps_.currentTime;
      slot.folds = 0;
      slot.strikes = 0;
      --ps_.soundingKeys;
    }
    ps_.earliestEdge = earliest;
  }

 private:
  int64_t ScaledVelocity(uint8_t velocity, int channel, const TrackCursor& t) const {
    int64_t num = t.volume;
    int64_t den = ps_.volume.loudest;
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
    if (num > 0x800000) {  // keeps velocity x num below 2^30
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

  int64_t Superpose(int64_t n, const NoteSlot& slot) const {
    if (set_.CH_MUL == 0) return n;
    // The softer of the two strikes is shifted right by the fold count + 1
    // and added to the louder one.
    int64_t r = out_[slot.velocityPos];
    int s = static_cast<int>((static_cast<uint32_t>(slot.folds) + 1u) & 31u);
    return r > n ? (n >> s) + r : n + (r >> s);
  }

  void WriteNoteOn(NoteSlot& slot, uint8_t velocity, size_t velocityPos) {
    out_.Set(velocityPos, velocity);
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

  void WriteEarlyOff(uint8_t key) {
    // Deltas count from the previous early note-off, the first from time 0;
    // one before time 0 or before the previous one is negative here. Only
    // the latter (the lead grew at a Set Tempo) puts the stream out of time
    // order, which is mended when the pass ends.
    int32_t t = ps_.currentTime - ps_.earlyOffTicks;
    count_.Did(Reason::EarlyOff, t, key);
    if (t < early_.lastTime && early_.write() > 0) ps_.earlyOffOutOfOrder = true;
    WriteVarLen(early_, t - early_.lastTime);
    early_.Put(noteOff_, key, 0);
    early_.lastTime = t;
  }

  void KeyFallsSilent(NoteSlot& slot) {
    slot.edgeTime = ps_.currentTime;
    --ps_.soundingKeys;
  }

  void NoteOnZero(uint8_t key) {
    NoteSlot& slot = ps_.notes[key];
    if (slot.strikes > 0 && --slot.strikes == 0) {
      KeyFallsSilent(slot);
      out_.Set(ps_.statusPos, noteOff_);  // stays as a note-off with velocity 0
    } else {
      ps_.Drop(Reason::ClosedNothing);
    }
    // Unlike a note-off, a release inside the same-event window keeps the
    // fold count for later superpositions.
    if (ps_.currentTime - slot.edgeTime > ps_.sameWindowTicks) slot.folds = 0;
  }

  PassState& ps_;
  const Settings& set_;
  ByteStream& out_;
  EarlyOffStream& early_;
  uint8_t noteOff_;
  Count& count_;
};

// Puts the early note-offs in time order, equal times keeping their order,
// so that pass 2 never goes back in time.
void SortEarlyOffs(EarlyOffStream& early);

}  // namespace quilmo
