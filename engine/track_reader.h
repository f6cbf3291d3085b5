// Reading one track: the delta before each event, status bytes with running
// status, the bytes each kind of event takes, and which kinds every pass
// drops. The last byte of a track's buffer is a hard bound: an event cut off
// by it ends the track, and nothing past it is ever read.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/engine.h"

namespace quilmo {

// Absolute tick times in pass 1 never pass this value: every delta between
// two of them then fits the four bytes a Standard MIDI File allows (at
// division 480 and 120 beats per minute that is some 77 hours of music).
constexpr int32_t kMaxTime = 0x0FFFFFFF;

// How a track's deltas add up. Input tracks only move forward and stop at
// kMaxTime: a delta that reads negative (a broken quantity of five or more
// bytes) counts as 0. The two streams of pass 1 are read back exactly,
// negative deltas of early note-offs included.
enum class TimeRule { Forward, Exact };

// Reads the delta of the cursor's next event into nextTime, or marks the
// cursor exhausted when no event can start.
template <TimeRule kRule>
inline void AdvanceTrack(TrackCursor& t) {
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
  if constexpr (kRule == TimeRule::Forward) {
    int64_t next = int64_t{t.nextTime} + std::max(delta, 0);
    t.nextTime = static_cast<int32_t>(std::min<int64_t>(next, kMaxTime));
  } else {
    t.nextTime = static_cast<int32_t>(int64_t{t.nextTime} + delta);
  }
}

// 80 to EF: a channel message.
inline bool IsChannelStatus(uint8_t status) { return status >= 0x80 && status <= 0xEF; }

// Data bytes of a channel message: one for program change and channel
// pressure, two for the others.
inline ptrdiff_t ChannelDataSize(uint8_t status) {
  uint8_t type = status & 0xF0;
  return (type == 0xC0 || type == 0xD0) ? 1 : 2;
}

// Data bytes of 128 or more (a broken file) would read as status bytes in any
// player and lie outside the key table: such an event is dropped.
inline bool HasBadData(uint8_t d1, uint8_t d2) { return ((d1 | d2) & 0x80) != 0; }

// A meta event after its status byte: the type, then the length as a
// variable-length quantity, then that many data bytes.
struct MetaSpan {
  uint8_t type = 0;
  ptrdiff_t lengthPos = 0;  // first byte of the length
  ptrdiff_t dataPos = 0;    // first data byte
  int32_t length = 0;
};

// Reads a meta event's type and length and moves past its data. Returns
// false (the rest of the track is then unreadable and skipped) when the
// type, the length or the data run past the track's end.
inline bool ReadMeta(TrackCursor& t, MetaSpan& m) {
  if (t.read > t.end) return false;
  m.type = t.start[t.read++];
  m.lengthPos = t.read;
  bool complete = false;
  m.length = ReadVarLen(t, &complete);
  if (!complete || m.length < 0 || m.length > kMaxTime || m.length > t.end - t.read + 1) {
    return false;
  }
  m.dataPos = t.read;
  t.read += m.length;
  return true;
}

// What an event is, as the reader finds it.
enum class EventKind : uint8_t {
  Channel,  // 80 to EF: d1 and d2 as read; d1 is 0x80 when the track's end cuts it off
  Meta,     // FF: meta holds its type, length and data
  System,   // F0 to FE
  Broken,   // a meta event cut off by the track's end, or data before any status byte
};

struct TrackEvent {
  EventKind kind = EventKind::Broken;
  uint8_t status = 0;  // the status in force; 0 for data before any status byte
  uint8_t d1 = 0;
  uint8_t d2 = 0;
  uint8_t dataBytes = 0;  // of a channel message: 1 or 2
  ptrdiff_t afterStatus = 0;  // the byte after the status byte (or where it would be)
  MetaSpan meta;
};

// Reads the event at t.read and moves t.read past it. A status byte becomes
// the running status (system and meta ones too); a data byte leaves the
// running status in force. A channel message or meta event cut off by the
// track's end ends the track there. A system exclusive message runs up to
// and including its first F7 (its length is not read), F2 takes two data
// bytes, F1 and F3 one, the other system messages none. Data bytes before the
// track's first status byte read as an event of status 0 with two data bytes.
// The delta after the event is AdvanceTrack's.
__attribute__((always_inline)) inline TrackEvent ReadEvent(TrackCursor& t, uint8_t& running) {
  TrackEvent e;
  if (t.read <= t.end && t.start[t.read] >= 0x80) running = t.start[t.read++];
  const uint8_t status = running;
  e.status = status;
  e.afterStatus = t.read;
  if (__builtin_expect(IsChannelStatus(status), 1)) {  // most events: 1-2 % fewer instructions
    // One path for each size, so that a caller's test of dataBytes folds
    // into the path it stands on.
    e.kind = EventKind::Channel;
    const ptrdiff_t left = t.end - t.read + 1;
    if (ChannelDataSize(status) == 2) {
      e.dataBytes = 2;
      if (left < 2) {
        e.d1 = 0x80;
        t.read = t.end + 1;
      } else {
        e.d1 = t.start[t.read];
        e.d2 = t.start[t.read + 1];
        t.read += 2;
      }
    } else {
      e.dataBytes = 1;
      if (left < 1) {
        e.d1 = 0x80;
        t.read = t.end + 1;
      } else {
        e.d1 = t.start[t.read];
        t.read += 1;
      }
    }
  } else if (status == 0xFF) {
    e.kind = EventKind::Meta;
    if (!ReadMeta(t, e.meta)) {
      e.kind = EventKind::Broken;
      t.read = t.end + 1;
    }
  } else if (status == 0xF0) {
    e.kind = EventKind::System;
    while (t.read <= t.end && t.start[t.read++] != 0xF7) {
    }
  } else {
    e.kind = status >= 0xF0 ? EventKind::System : EventKind::Broken;
    ptrdiff_t size = (status == 0xF2 || status < 0x80) ? 2 : (status == 0xF1 || status == 0xF3);
    t.read = std::min(t.read + size, t.end + 1);
  }
  return e;
}

// Set Tempo, Time Signature and Key Signature reach the output; every other
// meta event (End of Track included: the job writes its own) is dropped.
inline bool IsKeptMeta(uint8_t type) { return type == 0x51 || type == 0x58 || type == 0x59; }

// The tempo of a Set Tempo event: the three bytes after the first length
// byte, bytes past the end of the track counting as 0.
inline uint32_t TempoOf(const TrackCursor& t, const MetaSpan& m) {
  uint32_t tempo = 0;
  for (ptrdiff_t i = m.lengthPos + 1; i <= m.lengthPos + 3; ++i) {
    tempo = (tempo << 8) | (i <= t.end ? t.start[i] : 0u);
  }
  return tempo;
}

}  // namespace quilmo
