// The merge pass that both conversion passes run: pass 1 (Shaping) merges
// the input tracks, filters and shapes the notes; pass 2 (CleanUp) merges the
// shaped stream with the early note-offs and removes note events that no
// longer fit.
//
// Every track is first decoded on its own into timed events. A small song
// then runs through the rules in one merge. A large one is cut into ranges
// of time that run on several threads at once, each from a guess of the
// state the music before it leaves, checked afterwards (see Speculate): the
// bytes are those of the single run.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "platform/workers.h"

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

// One event of a track, decoded: when it comes and what it is. Decoding
// already sorts out the events that every pass drops whatever its state.
struct Event {
  // Left undefined until written: an array of them is filled by several
  // threads, and the pages are touched by those alone.
  Event() {}
  Event(int32_t t, uint8_t k, uint8_t a, uint8_t b, uint8_t tr) : time(t), kind(k), d1(a), d2(b), track(tr) {}
  int32_t time;
  uint8_t kind;  // the status byte of a channel event, or one of the kinds below
  uint8_t d1;
  uint8_t d2;
  uint8_t track;
};
constexpr uint8_t kDropped = 0x00;     // dropped, but its time still passes through the rules
constexpr uint8_t kEndOfTrack = 0x01;  // FF 2F in pass 1: dropped, marks the input's end
constexpr uint8_t kKeptMeta = 0xFF;    // FF 51, 58 or 59: copied; see the track's metas

// Where the bytes of a kept meta event stand in its track.
struct MetaRef {
  size_t eventIndex;    // among the track's events
  ptrdiff_t lengthPos;  // its length quantity
  ptrdiff_t dataPos;
  int32_t length;
  uint32_t tempo;  // FF 51: the three bytes after the first length byte
  uint8_t type;
};

struct DecodedTrack {
  std::vector<Event> events;
  std::vector<MetaRef> metas;  // the kept meta events, in the track's order
  std::vector<Event> levels;   // pass 1: its volume, pan and kept meta events
  bool inOrder = true;         // no event comes earlier than the one before it
};

// Picks the track with the smallest next time, the lowest index on equal
// times, by a tournament over at most 64 leaves: after one track advances
// only its path to the root is replayed. A node holds the key
// time * 128 + index, so that one comparison orders by time, then index.
class TrackChooser {
 public:
  // times[i] is the first time of track i, kExhausted for none.
  void Init(const int32_t* times, int count) {
    leaves_ = 1;
    while (leaves_ < count) leaves_ *= 2;
    for (int i = 0; i < leaves_; ++i) node_[leaves_ + i] = i < count ? Key(times[i], i) : kNone;
    for (int n = leaves_ - 1; n >= 1; --n) node_[n] = std::min(node_[2 * n], node_[2 * n + 1]);
  }

  // The chosen track, or -1 when there is none.
  int Best() const { return Track(node_[1]); }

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
    return Track(v);
  }

 private:
  static constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
  static int64_t Key(int32_t time, int index) {
    return time == kExhausted ? kNone : int64_t{time} * 128 + index;
  }
  static int Track(int64_t key) { return key == kNone ? -1 : static_cast<int>(key & 127); }

  int leaves_ = 1;
  int64_t node_[2 * kMaxTracks] = {};
};

// Reads the events of one track from its cursor to its end, or up to the
// event that starts at `stop`; returns true when it stopped there. Pass 1
// reads the input's tracks, pass 2 the two streams pass 1 wrote.
template <PassMode kMode>
bool DecodeTrack(TrackCursor& t, int index, const Settings& set, DecodedTrack& out,
                 ptrdiff_t stop = std::numeric_limits<ptrdiff_t>::max()) {
  constexpr bool shaping = kMode == PassMode::Shaping;
  const uint8_t* in = t.start;
  ptrdiff_t read = t.read;
  const ptrdiff_t end = t.end;
  uint8_t status = t.runningStatus;
  int32_t time = t.nextTime;
  // Every event takes two bytes or more, but for system messages without
  // data: the usual room, grown when a track needs more.
  const ptrdiff_t last = std::min(end, stop);
  if (last >= read) out.events.reserve(static_cast<size_t>(last - read + 1) / 2 + 16);
  const uint8_t track = static_cast<uint8_t>(index);
  int32_t previous = std::numeric_limits<int32_t>::min();

  // The last byte of a track is never the start of a delta.
  while (read < end && read < stop) {
    int32_t delta;
    if (in[read] < 0x80) {  // most deltas: one byte
      delta = in[read++];
    } else {
      bool complete = false;
      delta = ReadQuantity(in, read, end, &complete);
      if (!complete) break;  // the quantity runs off the end of the track
    }
    if (shaping) {
      // Input times only move forward and stop at kMaxTime: a delta that
      // reads negative (a broken quantity of five or more bytes) counts as 0.
      int64_t next = int64_t{time} + std::max(delta, 0);
      time = static_cast<int32_t>(std::min<int64_t>(next, kMaxTime));
    } else {
      // The two streams of pass 1 are read back exactly, negative deltas of
      // early note-offs included. A time that reads as kExhausted ends the
      // stream, as it ends the merge.
      time = static_cast<int32_t>(int64_t{time} + delta);
      if (time == kExhausted) break;
      if (time < previous) out.inOrder = false;
      previous = time;
    }

    // Every status byte, system and meta ones included, becomes the
    // track's running status.
    if (read <= end && in[read] >= 0x80) status = in[read++];
    Event e{time, kDropped, 0, 0, track};
    if (status >= 0x80 && status <= 0xEF) {
      uint8_t type = status & 0xF0;
      ptrdiff_t size = (type == 0xC0 || type == 0xD0) ? 1 : 2;
      if (end - read + 1 < size) {
        read = end + 1;  // cut off by the end of the track: dropped
      } else {
        uint8_t d1 = in[read];
        uint8_t d2 = size == 1 ? 0 : in[read + 1];
        read += size;
        // A data byte of 128 or more (a broken file) would read as a status
        // byte in any player and lies outside the key table: such an event
        // is dropped and changes no note, volume or pan.
        bool kept = ((d1 | d2) & 0x80) == 0;
        if (shaping) {
          // Pass 1 keeps notes, volume, pan and the sustain pedal of the
          // channels it converts; pressure, program and pitch bend go.
          kept = kept && set.ChgSetCH[status & 0x0F] != 0 &&
                 (type == 0x80 || type == 0x90 ||
                  (type == 0xB0 && (d1 == 7 || d1 == 10 || d1 == 64)));
        }
        if (kept) {
          e.kind = status;
          e.d1 = d1;
          e.d2 = d2;
        }
      }
    } else if (status == 0xFF) {
      if (read > end) {
        read = end + 1;
      } else {
        uint8_t type = in[read++];
        ptrdiff_t lengthPos = read;
        bool complete = false;
        int32_t length = ReadQuantity(in, read, end, &complete);
        if (!complete || length < 0 || length > kMaxTime || length > end - read + 1) {
          read = end + 1;  // the length or the data run past the track's end
        } else if (type == 0x51 || type == 0x58 || type == 0x59) {
          // The tempo is the three bytes after the first length byte; bytes
          // past the end of the track count as 0.
          uint32_t tempo = 0;
          for (ptrdiff_t i = lengthPos + 1; i <= lengthPos + 3; ++i) {
            tempo = (tempo << 8) | (i <= end ? in[i] : 0u);
          }
          out.metas.push_back(MetaRef{out.events.size(), lengthPos, read, length, tempo, type});
          e.d1 = type;
          e.kind = kKeptMeta;
          read += length;
        } else {
          if (type == 0x2F && shaping) e.kind = kEndOfTrack;
          read += length;
        }
      }
    } else if (status == 0xF0) {
      // Everything up to and including the first F7; the length is not read.
      while (read <= end && in[read++] != 0xF7) {
      }
    } else if (status > 0xF0) {
      ptrdiff_t size = status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0;
      read = std::min(read + size, end + 1);
    } else {
      // Data bytes before the track's first status byte: read as an event
      // of status 0 with two data bytes, and dropped.
      read = std::min(read + 2, end + 1);
    }
    out.events.push_back(e);
    if (shaping && (e.kind == kKeptMeta || (e.kind >= 0xB0 && e.kind <= 0xBF && e.d1 != 64))) {
      out.levels.push_back(e);
    }
  }
  bool stopped = read == stop;
  t.read = read;
  t.runningStatus = status;
  t.nextTime = kExhausted;
  return stopped;
}

// Pass 2 reads the shaped stream in parts at once, from the places pass 1
// marked, when every part starts with a status byte and ends where the next
// one starts; anything else is read in one go, as any stream is.
template <PassMode kMode>
void DecodeInParts(TrackCursor& t, int index, const Settings& set,
                   const std::vector<StreamMark>& marks, int threads, DecodedTrack& out) {
  std::vector<StreamMark> from{{t.read, t.nextTime}};
  for (const StreamMark& m : marks) {
    if (m.read > from.back().read && m.read < t.end) from.push_back(m);
  }
  for (const StreamMark& m : from) {
    ptrdiff_t at = m.read;
    bool complete = false;
    ReadQuantity(t.start, at, t.end, &complete);
    if (!complete || at > t.end || t.start[at] < 0x80) {
      DecodeTrack<kMode>(t, index, set, out);
      return;
    }
  }
  size_t parts = from.size();
  std::vector<DecodedTrack> part(parts);
  std::vector<TrackCursor> cursor(parts, t);
  std::vector<char> whole(parts, 0);
  RunInParallel(static_cast<int>(parts), threads, [&](int pi) {
    size_t i = static_cast<size_t>(pi);
    cursor[i].read = from[i].read;
    cursor[i].nextTime = from[i].time;
    ptrdiff_t stop = i + 1 < parts ? from[i + 1].read : std::numeric_limits<ptrdiff_t>::max();
    whole[i] = DecodeTrack<kMode>(cursor[i], index, set, part[i], stop);
  });
  // A part that ended before the next one starts ends the stream there.
  size_t used = 1;
  while (used < parts && whole[used - 1]) ++used;
  std::vector<size_t> base(used + 1, 0);
  for (size_t i = 0; i < used; ++i) base[i + 1] = base[i] + part[i].events.size();
  out.events.resize(base[used]);
  RunInParallel(static_cast<int>(used), threads, [&](int pi) {
    size_t i = static_cast<size_t>(pi);
    std::copy(part[i].events.begin(), part[i].events.end(), out.events.begin() + static_cast<ptrdiff_t>(base[i]));
  });
  for (size_t i = 0; i < used; ++i) {
    for (MetaRef m : part[i].metas) {
      m.eventIndex += base[i];
      out.metas.push_back(m);
    }
    out.inOrder = out.inOrder && part[i].inOrder;
    if (i > 0 && !part[i].events.empty() && base[i] > 0 &&
        part[i].events.front().time < out.events[base[i] - 1].time) {
      out.inOrder = false;
    }
  }
  t = cursor[used - 1];
}

// Yields the events of lists[0..count-1] from lo[i] up to hi[i] in merge
// order: by time, on equal times by list index, each list's events in their
// own order.
class RangeMerger {
 public:
  RangeMerger(const std::vector<Event>* const* lists, int count, const size_t* lo, const size_t* hi)
      : lists_(lists) {
    int32_t first[kMaxTracks];
    for (int i = 0; i < count; ++i) {
      pos_[i] = lo[i];
      hi_[i] = hi[i];
      first[i] = lo[i] < hi[i] ? (*lists[i])[lo[i]].time : kExhausted;
    }
    chooser_.Init(first, count);
    c_ = chooser_.Best();
  }

  // The next event, or nullptr after the last.
  const Event* Next() {
    if (c_ < 0) return nullptr;
    const Event* events = lists_[c_]->data();
    const Event* e = &events[pos_[c_]++];
    // A next event at the same tick keeps this list first: every list of a
    // lower index lies later, and the key in the tree is unchanged.
    if (pos_[c_] == hi_[c_]) {
      c_ = chooser_.Update(c_, kExhausted);
    } else if (events[pos_[c_]].time != e->time) {
      c_ = chooser_.Update(c_, events[pos_[c_]].time);
    }
    return e;
  }

 private:
  const std::vector<Event>* const* lists_;
  size_t pos_[kMaxTracks];
  size_t hi_[kMaxTracks];
  TrackChooser chooser_;
  int c_ = -1;
};

// Where a time cuts the tracks: cut[i] is the first event of track i at or
// after `time`.
void CutAt(const DecodedTrack* tracks, int count, int32_t time, size_t* cut) {
  for (int i = 0; i < count; ++i) {
    const std::vector<Event>& ev = tracks[i].events;
    cut[i] = static_cast<size_t>(
        std::partition_point(ev.begin(), ev.end(), [time](const Event& e) { return e.time < time; }) -
        ev.begin());
  }
}

// The song cut into ranges of time that can be run each on its own. A
// range holds every event of its first time, whichever the track.
struct RangePlan {
  int ranges = 1;
  std::vector<int32_t> firstTime;                   // of range r; unused for r = 0
  std::vector<std::array<size_t, kMaxTracks>> cut;  // where range r starts in each track; ranges + 1
  // Where the run of range r starts to warm up: `window` ticks before its
  // first time, but never before the range ahead of it.
  std::vector<std::array<size_t, kMaxTracks>> warmCut;
  std::vector<int64_t> warmTime;  // INT64_MIN: from the start of the song
};

// Range boundaries at quantiles of a sample of the times. Tracks whose times
// go back (only a test's own streams do) are run as one range.
RangePlan PlanRanges(const DecodedTrack* tracks, int count, int threads, int64_t window) {
  RangePlan plan;
  size_t total = 0;
  bool inOrder = true;
  for (int i = 0; i < count; ++i) {
    total += tracks[i].events.size();
    inOrder = inOrder && tracks[i].inOrder;
  }
  int ranges = inOrder && threads > 1 ? threads : 1;
  std::vector<int32_t> bounds;
  if (ranges > 1) {
    size_t step = std::max<size_t>(1, total / (static_cast<size_t>(ranges) * 64));
    std::vector<int32_t> sample;
    for (int i = 0; i < count; ++i) {
      const std::vector<Event>& ev = tracks[i].events;
      for (size_t k = 0; k < ev.size(); k += step) sample.push_back(ev[k].time);
    }
    std::sort(sample.begin(), sample.end());
    for (int r = 1; r < ranges && !sample.empty(); ++r) {
      int32_t b = sample[sample.size() * static_cast<size_t>(r) / static_cast<size_t>(ranges)];
      if (b > (bounds.empty() ? sample.front() : bounds.back())) bounds.push_back(b);
    }
  }
  plan.ranges = static_cast<int>(bounds.size()) + 1;
  size_t ru = static_cast<size_t>(plan.ranges);
  plan.firstTime.assign(ru, 0);
  plan.cut.assign(ru + 1, {});
  plan.warmCut.assign(ru, {});
  plan.warmTime.assign(ru, std::numeric_limits<int64_t>::min());
  for (size_t r = 1; r < ru; ++r) {
    plan.firstTime[r] = bounds[r - 1];
    CutAt(tracks, count, bounds[r - 1], plan.cut[r].data());
  }
  for (int i = 0; i < count; ++i) plan.cut[ru][static_cast<size_t>(i)] = tracks[i].events.size();
  for (size_t r = 1; r < ru; ++r) {
    int64_t from = int64_t{plan.firstTime[r]} - window;
    if (r == 1) {
      plan.warmCut[r] = plan.cut[0];
    } else if (from <= plan.firstTime[r - 1]) {
      plan.warmCut[r] = plan.cut[r - 1];
      plan.warmTime[r] = plan.firstTime[r - 1];
    } else {
      CutAt(tracks, count, static_cast<int32_t>(from), plan.warmCut[r].data());
      plan.warmTime[r] = from;
    }
  }
  return plan;
}

// Threads for a pass over tracks of these sizes: small songs take no more
// than one, so that starting threads never costs more than it saves.
int PassThreads(const ConversionState& state, const TrackCursor* tracks, int count) {
  if (state.workers > 0) return std::min<int32_t>(state.workers, kMaxTracks);
  constexpr size_t kBytesPerThread = size_t{256} << 10;
  size_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    if (tracks[i].end >= tracks[i].read) bytes += static_cast<size_t>(tracks[i].end - tracks[i].read + 1);
  }
  size_t wanted = bytes / kBytesPerThread + 1;
  return static_cast<int>(std::min<size_t>(wanted, static_cast<size_t>(std::min(ProcessorCount(), 16))));
}

// A velocity byte that a note struck before the current run of the rules
// holds: its run keeps the value, and the byte is set once all runs are in.
constexpr size_t kExternal = size_t{1} << (sizeof(size_t) * 8 - 1);

// The part of the pass state that only volume, pan and tempo events change,
// whatever the notes do.
struct Levels {
  int32_t volume[kMaxTracks];
  int32_t panFactor[kMaxTracks];
  int32_t loudestVolume;
  int32_t sameWindowTicks, earlyOffTicks, maxNoteTicks, endTimeTicks;
};

// One class for both passes, compiled once per mode so that each pass
// carries only its own tests. Large songs are run in ranges of time on
// several threads, one instance for each range (see Speculate).
template <PassMode kMode>
class MergePass {
 public:
  MergePass(ConversionState& state, const Settings& settings, int32_t trackCount)
      : st_(state),
        set_(settings),
        p_(state.params),
        out_(&state.merged),
        trackCount_(std::clamp<int32_t>(trackCount, 0, kMaxTracks)) {}

  int32_t Run();

 private:
  static constexpr bool Shaping() { return kMode == PassMode::Shaping; }
  TrackCursor& Chosen() { return st_.TrackTable[ps_.chosenTrack]; }
  void Push(uint8_t b) { out_->Put(b); }
  void SetThresholds(double msPerTick);
  uint8_t& VelocityOf(const NoteSlot& slot) {
    return slot.velocityPos >= kExternal ? external_[slot.velocityPos - kExternal]
                                         : (*out_)[slot.velocityPos];
  }
  uint8_t VelocityOf(const NoteSlot& slot) const {
    return slot.velocityPos >= kExternal ? external_[slot.velocityPos - kExternal]
                                         : (*out_)[slot.velocityPos];
  }

  void RunRange(RangeMerger& events);
  void RunEvents(const Event* begin, const Event* end);
  void ChannelEvent(const Event& e);
  void Controller(uint8_t number, uint8_t value);
  // A volume (7) or pan (10) change of a track; returns the new loudest
  // volume when a volume change moved it, -1 otherwise.
  int32_t ChangeLevel(int track, uint8_t number, uint8_t value);
  void CountVolume(int32_t volume, int change);
  void CountVolumes();
  int32_t LoudestTrackVolume() const;
  void MetaEvent(const MetaRef& meta);

  void CleanUpNote(uint8_t type, uint8_t key);
  void NoteOn(uint8_t key, uint8_t velocity, int channel);
  void NoteOff(uint8_t key);
  void NoteOnZero(uint8_t key);
  int64_t ScaledVelocity(uint8_t velocity, int channel) const;
  int64_t Superpose(int64_t n, const NoteSlot& slot);
  void WriteNoteOn(NoteSlot& slot, uint8_t velocity, size_t velocityPos);
  void WriteEarlyOff(uint8_t key);
  void KeyFallsSilent(NoteSlot& slot);
  void Sweep();
  void WriteEarlyOffs();
  int32_t Result() const;

  // Runs in ranges of time (see Speculate).
  void Speculate(const RangePlan& plan, int threads);
  struct LevelMark {
    int64_t time;  // the state after every event before this time
    Levels* into;
  };
  void LevelsFromTracks(const std::vector<LevelMark>& marks, int threads);
  void ReplayLevels(const std::vector<LevelMark>& marks);
  void SetLevels(const Levels& levels);
  Levels GetLevels() const;
  void StartRun(const Levels& levels, const size_t* metas, const NoteTable& notes,
                const uint8_t* velocities, int32_t lastWrittenTime);
  void RunSpan(const size_t* from, const size_t* to);
  void Velocities(uint8_t* velocities) const;
  bool SameFuture(const MergePass& truth, int32_t oldEdge) const;

  ConversionState& st_;
  const Settings& set_;
  const ConversionParams& p_;
  ByteStream* out_;  // the pass's stream, or the run's own
  int32_t trackCount_;
  PassState ps_;
  const DecodedTrack* decoded_ = nullptr;
  int32_t volume_[kMaxTracks] = {};
  int32_t panFactor_[kMaxTracks] = {};
  size_t nextMeta_[kMaxTracks] = {};
  const std::vector<Event>* eventLists_[kMaxTracks] = {};
  // How many tracks stand at each volume 0..127, a bit for each volume
  // held, and how many stand above 127 (only a test's own tracks can).
  uint8_t volumeCount_[128] = {};
  uint64_t volumeBits_[2] = {};
  int highVolumes_ = 0;
  std::vector<StreamMark> marks_[2];  // where parts of the two streams start
  int threads_ = 1;

  struct EarlyOff {
    int32_t time;
    uint8_t key;
  };
  std::vector<EarlyOff> earlyOffs_;

  // A run's own output, the velocities of the notes struck before it, and
  // the state it guessed to start from.
  ByteStream own_;
  uint8_t external_[128] = {};
  NoteTable guess_;
  uint8_t guessVelocity_[128] = {};
  int32_t guessLastWritten_ = 0;
  int32_t longestLead_ = 0;  // the largest earlyOffTicks of any tempo of the song
};

template <PassMode kMode>
void MergePass<kMode>::SetThresholds(double msPerTick) {
  ps_.sameWindowTicks = ToTicks(p_.sameWindowMs, msPerTick);
  ps_.earlyOffTicks = ToTicks(p_.earlyOffMs, msPerTick);
  ps_.maxNoteTicks = ToTicks(p_.maxNoteMs, msPerTick);
  ps_.endTimeTicks = ToTicks(p_.endTimeMs, msPerTick);
}

template <PassMode kMode>
int32_t MergePass<kMode>::Run() {
  SetThresholds(500.0 / p_.division);
  ps_.loudestVolume = p_.initialVolume;
  if (Shaping()) st_.earlyOff.lastTime = 0;
  TrackCursor* tracks = st_.TrackTable;
  for (int i = 0; i < trackCount_; ++i) {
    volume_[i] = tracks[i].volume;
    panFactor_[i] = tracks[i].panFactor;
  }
  CountVolumes();

  // Tracks touch nothing of each other's until they are merged.
  int threads = PassThreads(st_, tracks, trackCount_);
  std::vector<DecodedTrack> decoded(static_cast<size_t>(trackCount_));
  threads_ = threads;
  bool inParts[2] = {};
  for (int i = 0; i < 2; ++i) {
    const ConversionState::StreamMarks& m = st_.passMarks[i];
    inParts[i] = !Shaping() && threads > 1 && i < trackCount_ && !m.at.empty() &&
                 m.stream == tracks[i].start && static_cast<size_t>(tracks[i].end + 1) == m.size;
  }
  RunInParallel(trackCount_, threads, [&](int i) {
    if (i < 2 && inParts[i]) {
      DecodeInParts<kMode>(tracks[i], i, set_, st_.passMarks[i].at, threads, decoded[static_cast<size_t>(i)]);
    } else {
      DecodeTrack<kMode>(tracks[i], i, set_, decoded[static_cast<size_t>(i)]);
    }
  });
  for (ConversionState::StreamMarks& m : st_.passMarks) m = ConversionState::StreamMarks();

  // How far back a run must start to know the state at the start of its
  // range: notes sound for at most maxNoteTicks, early note-offs and folds
  // reach back earlyOffTicks and sameWindowTicks, at any tempo of the song.
  int64_t reach = int64_t{ps_.maxNoteTicks} + ps_.earlyOffTicks + ps_.sameWindowTicks;
  longestLead_ = ps_.earlyOffTicks;
  for (const DecodedTrack& d : decoded) {
    for (const MetaRef& m : d.metas) {
      if (m.type != 0x51) continue;
      double msPerTick = static_cast<double>(m.tempo) * 0.001 / p_.division;
      int32_t lead = ToTicks(p_.earlyOffMs, msPerTick);
      longestLead_ = std::max(longestLead_, lead);
      reach = std::max<int64_t>(reach, int64_t{ToTicks(p_.maxNoteMs, msPerTick)} + lead +
                                           ToTicks(p_.sameWindowMs, msPerTick));
    }
  }
  RangePlan plan = PlanRanges(decoded.data(), trackCount_, threads, reach + 1);
  decoded_ = decoded.data();
  for (int i = 0; i < trackCount_; ++i) eventLists_[i] = &decoded[static_cast<size_t>(i)].events;

  if (plan.ranges > 1) {
    Speculate(plan, threads);
  } else {
    RunSpan(plan.cut[0].data(), plan.cut[1].data());
  }
  for (int i = 0; i < trackCount_; ++i) {
    tracks[i].volume = volume_[i];
    tracks[i].panFactor = panFactor_[i];
  }

  if (Shaping()) {
    WriteEarlyOffs();
    ByteStream* streams[2] = {&st_.merged, &st_.earlyOff};
    for (int i = 0; i < 2; ++i) {
      ConversionState::StreamMarks& m = st_.passMarks[i];
      if (marks_[i].empty()) continue;
      m.at.swap(marks_[i]);
      m.stream = streams[i]->data();
      m.size = streams[i]->write();
    }
  }
  return Result();
}

template <PassMode kMode>
void MergePass<kMode>::RunRange(RangeMerger& events) {
  // The merge fills a small block at a time, then the rules take it: a
  // loop that only merges keeps many reads of the tracks on their way at
  // once, where the rules in between would wait for each in turn.
  constexpr size_t kBlock = 2048;
  Event block[kBlock];
  for (;;) {
    size_t n = 0;
    for (const Event* e; n < kBlock && (e = events.Next()) != nullptr;) block[n++] = *e;
    if (n == 0) break;
    RunEvents(block, block + n);
  }
}

template <PassMode kMode>
void MergePass<kMode>::RunEvents(const Event* begin, const Event* end) {
  for (const Event* e = begin; e != end; ++e) {
    ps_.currentTime = e->time;
    ps_.chosenTrack = e->track;
    ps_.eventStart = out_->write();
    ps_.dropped = false;
    if (e->kind >= 0x80 && e->kind <= 0xEF) {
      ChannelEvent(*e);
    } else if (e->kind == kKeptMeta) {
      MetaEvent(decoded_[e->track].metas[nextMeta_[e->track]++]);
    } else {
      ps_.dropped = true;
      if (Shaping() && e->kind == kEndOfTrack) {
        ps_.sawEndOfTrack = true;
        ps_.lastEndOfTrack = std::max(ps_.lastEndOfTrack, ps_.currentTime);
      }
    }

    if constexpr (Shaping()) Sweep();
    if (ps_.dropped) {
      out_->Rewind(ps_.eventStart);  // its delta goes, the time passes on
    } else {
      ps_.lastWrittenTime = ps_.currentTime;
    }
  }
}

template <PassMode kMode>
Levels MergePass<kMode>::GetLevels() const {
  Levels l;
  std::memcpy(l.volume, volume_, sizeof volume_);
  std::memcpy(l.panFactor, panFactor_, sizeof panFactor_);
  l.loudestVolume = ps_.loudestVolume;
  l.sameWindowTicks = ps_.sameWindowTicks;
  l.earlyOffTicks = ps_.earlyOffTicks;
  l.maxNoteTicks = ps_.maxNoteTicks;
  l.endTimeTicks = ps_.endTimeTicks;
  return l;
}

template <PassMode kMode>
void MergePass<kMode>::SetLevels(const Levels& l) {
  std::memcpy(volume_, l.volume, sizeof volume_);
  CountVolumes();
  std::memcpy(panFactor_, l.panFactor, sizeof panFactor_);
  ps_.loudestVolume = l.loudestVolume;
  ps_.sameWindowTicks = l.sameWindowTicks;
  ps_.earlyOffTicks = l.earlyOffTicks;
  ps_.maxNoteTicks = l.maxNoteTicks;
  ps_.endTimeTicks = l.endTimeTicks;
}

template <PassMode kMode>
void MergePass<kMode>::Velocities(uint8_t* velocities) const {
  for (int k = 0; k < 128; ++k) {
    const NoteSlot& slot = ps_.notes[static_cast<size_t>(k)];
    velocities[k] = slot.strikes > 0 && slot.velocityPos != kNoPosition ? VelocityOf(slot) : 0;
  }
}

template <PassMode kMode>
void MergePass<kMode>::StartRun(const Levels& levels, const size_t* metas, const NoteTable& notes,
                                const uint8_t* velocities, int32_t lastWrittenTime) {
  // The notes sounding at the start of the range keep their velocities
  // here; the bytes themselves lie in the output of an earlier range.
  SetLevels(levels);
  std::copy(metas, metas + kMaxTracks, nextMeta_);
  ps_.notes = notes;
  ps_.soundingKeys = 0;
  ps_.earliestEdge = 0;
  for (int k = 0; k < 128; ++k) {
    NoteSlot& slot = ps_.notes[static_cast<size_t>(k)];
    external_[k] = velocities[k];
    if (slot.strikes <= 0) continue;
    if (slot.velocityPos != kNoPosition) slot.velocityPos = kExternal + static_cast<size_t>(k);
    if (ps_.soundingKeys++ == 0 || slot.edgeTime < ps_.earliestEdge) ps_.earliestEdge = slot.edgeTime;
  }
  ps_.lastWrittenTime = lastWrittenTime;
  ps_.sawEndOfTrack = false;
  ps_.lastEndOfTrack = 0;
  own_.Rewind(0);
  out_ = &own_;
  earlyOffs_.clear();
}

// Runs the events from the cut `from` up to the cut `to` of each track.
template <PassMode kMode>
void MergePass<kMode>::RunSpan(const size_t* from, const size_t* to) {
  RangeMerger events(eventLists_, trackCount_, from, to);
  RunRange(events);
}

template <PassMode kMode>
bool MergePass<kMode>::SameFuture(const MergePass& truth, int32_t oldEdge) const {
  // The guessed start state acts as the true one: the same notes sound,
  // with the same strikes, folds, edges and velocities, and the last event
  // written is the same. A silent key's edge matters only to an early
  // note-off of its next strike: any two edges older than the longest lead
  // of the song act alike. Pass 2 keeps only whether a key sounds.
  if (guessLastWritten_ != truth.ps_.lastWrittenTime) return false;
  uint8_t velocities[128];
  truth.Velocities(velocities);
  for (size_t k = 0; k < 128; ++k) {
    const NoteSlot& g = guess_[k];
    const NoteSlot& t = truth.ps_.notes[k];
    if (g.strikes != t.strikes) return false;
    if (!Shaping()) continue;
    if (g.strikes > 0) {
      if (g.folds != t.folds || g.edgeTime != t.edgeTime || guessVelocity_[k] != velocities[k] ||
          (g.velocityPos == kNoPosition) != (t.velocityPos == kNoPosition)) {
        return false;
      }
    } else if (g.edgeTime != t.edgeTime && !(g.edgeTime <= oldEdge && t.edgeTime <= oldEdge)) {
      return false;
    }
  }
  return true;
}

// The state at each mark from the events of each track that come before
// it: its last volume and pan, and the last tempo of any track in merge
// order (the latest time, on equal times the highest track).
template <PassMode kMode>
void MergePass<kMode>::LevelsFromTracks(const std::vector<LevelMark>& marks, int threads) {
  struct Last {
    int32_t volume = -1, pan = -1;  // -1: none yet
    int32_t tempoTime = 0;
    int64_t tempo = -1;
  };
  std::vector<std::vector<Last>> last(static_cast<size_t>(trackCount_));
  RunInParallel(trackCount_, threads, [&](int i) {
    const std::vector<Event>& lv = decoded_[i].levels;
    std::vector<Last>& out = last[static_cast<size_t>(i)];
    out.resize(lv.size());
    Last now;
    size_t meta = 0;
    for (size_t k = 0; k < lv.size(); ++k) {
      const Event& e = lv[k];
      if (e.kind == kKeptMeta) {
        const MetaRef& m = decoded_[i].metas[meta++];
        if (m.type == 0x51) {
          now.tempoTime = e.time;
          now.tempo = m.tempo;
        }
      } else if (e.d1 == 7) {
        now.volume = e.d2;
      } else {
        now.pan = e.d2 <= 64 ? e.d2 + 192 : 320 - e.d2;
      }
      out[k] = now;
    }
  });
  const Levels first = GetLevels();
  for (const LevelMark& mark : marks) {
    SetLevels(first);
    int64_t bestTime = 0;
    int64_t tempo = -1;
    for (int i = 0; i < trackCount_; ++i) {
      const std::vector<Event>& lv = decoded_[i].levels;
      size_t j = static_cast<size_t>(std::partition_point(lv.begin(), lv.end(), [&mark](const Event& e) {
                                       return int64_t{e.time} < mark.time;
                                     }) - lv.begin());
      if (j == 0) continue;
      const Last& l = last[static_cast<size_t>(i)][j - 1];
      if (l.volume >= 0) volume_[i] = l.volume;
      if (l.pan >= 0) panFactor_[i] = l.pan;
      if (l.tempo >= 0 && (tempo < 0 || l.tempoTime >= bestTime)) {
        bestTime = l.tempoTime;
        tempo = l.tempo;
      }
    }
    CountVolumes();
    ps_.loudestVolume = LoudestTrackVolume();
    if (tempo >= 0) SetThresholds(static_cast<double>(tempo) * 0.001 / p_.division);
    *mark.into = GetLevels();
  }
}

// The state at each mark by a run over the volume, pan and kept meta events
// of all tracks in merge order.
template <PassMode kMode>
void MergePass<kMode>::ReplayLevels(const std::vector<LevelMark>& marks) {
  const std::vector<Event>* lists[kMaxTracks];
  size_t lo[kMaxTracks] = {}, hi[kMaxTracks];
  for (int i = 0; i < trackCount_; ++i) {
    lists[i] = &decoded_[i].levels;
    hi[i] = decoded_[i].levels.size();
  }
  RangeMerger levels(lists, trackCount_, lo, hi);
  size_t metas[kMaxTracks] = {};
  size_t next = 0;
  for (const Event* e = levels.Next();; e = levels.Next()) {
    int64_t until = e ? int64_t{e->time} + 1 : std::numeric_limits<int64_t>::max();
    while (next < marks.size() && marks[next].time < until) *marks[next++].into = GetLevels();
    if (!e) break;
    if (e->kind == kKeptMeta) {
      const MetaRef& m = decoded_[e->track].metas[metas[e->track]++];
      if (Shaping() && m.type == 0x51) SetThresholds(static_cast<double>(m.tempo) * 0.001 / p_.division);
    } else if (Shaping()) {
      ChangeLevel(e->track, e->d1, e->d2);
    }
  }
}

// Speculative runs in ranges of time. Each range but the first is run on its
// own thread from a guessed state: that of a run over the events just ahead
// of it, from empty notes and the exact volume, pan and tempo state. Notes
// live for at most maxNoteTicks, so such a guess nearly always is the true
// state. Then, range by range, the guess is held against the state the
// range ahead of it ended with; a range whose guess was wrong is run again
// from the true state. The output is the same as that of one run over all.
template <PassMode kMode>
void MergePass<kMode>::Speculate(const RangePlan& plan, int threads) {
  const int ranges = plan.ranges;
  size_t rangesU = static_cast<size_t>(ranges);

  // Where each run starts and where its range starts: the metas of each
  // track passed before them, and the volume, pan and tempo state.
  std::vector<std::array<size_t, kMaxTracks>> metasAtWarm(rangesU), metasAtStart(rangesU);
  for (size_t r = 0; r < rangesU; ++r) {
    for (int i = 0; i < trackCount_; ++i) {
      const std::vector<MetaRef>& m = decoded_[i].metas;
      auto before = [&m](size_t at) {
        return static_cast<size_t>(
            std::partition_point(m.begin(), m.end(), [at](const MetaRef& x) { return x.eventIndex < at; }) -
            m.begin());
      };
      metasAtWarm[r][static_cast<size_t>(i)] = before(plan.warmCut[r][static_cast<size_t>(i)]);
      metasAtStart[r][static_cast<size_t>(i)] = before(plan.cut[r][static_cast<size_t>(i)]);
    }
  }
  std::vector<Levels> levelsAtWarm(rangesU), levelsAtStart(rangesU);
  const Levels first = GetLevels();
  levelsAtStart[0] = first;
  levelsAtWarm[0] = first;
  {
    std::vector<LevelMark> marks;
    for (size_t r = 1; r < rangesU; ++r) {
      marks.push_back(LevelMark{plan.warmTime[r], &levelsAtWarm[r]});
      marks.push_back(LevelMark{plan.firstTime[r], &levelsAtStart[r]});
    }
    std::stable_sort(marks.begin(), marks.end(),
                     [](const LevelMark& x, const LevelMark& y) { return x.time < y.time; });
    // While the loudest volume is the highest track volume, as every job
    // starts, it stays so: the state at a time is then the last volume, pan
    // and tempo of each track before it. Otherwise the events are replayed.
    if (Shaping() && ps_.loudestVolume == LoudestTrackVolume()) {
      LevelsFromTracks(marks, threads);
    } else {
      ReplayLevels(marks);
    }
    SetLevels(first);
  }

  std::vector<std::unique_ptr<MergePass>> runs(rangesU);
  for (size_t r = 0; r < rangesU; ++r) {
    runs[r].reset(new MergePass(st_, set_, trackCount_));
    MergePass& run = *runs[r];
    run.decoded_ = decoded_;
    std::copy(eventLists_, eventLists_ + kMaxTracks, run.eventLists_);
    size_t events = 0;
    for (int i = 0; i < trackCount_; ++i) events += plan.cut[r + 1][static_cast<size_t>(i)] - plan.cut[r][static_cast<size_t>(i)];
    run.own_.Reserve(4 * events + 64);
  }
  RunInParallel(ranges, threads, [&](int ri) {
    size_t r = static_cast<size_t>(ri);
    MergePass& run = *runs[r];
    uint8_t none[128] = {};
    if (r == 0) {
      run.StartRun(first, metasAtStart[r].data(), ps_.notes, none, ps_.lastWrittenTime);
    } else {
      run.StartRun(levelsAtWarm[r], metasAtWarm[r].data(), NoteTable(), none, 0);
      run.RunSpan(plan.warmCut[r].data(), plan.cut[r].data());
      run.guess_ = run.ps_.notes;
      run.Velocities(run.guessVelocity_);
      run.guessLastWritten_ = run.ps_.lastWrittenTime;
      run.StartRun(levelsAtStart[r], metasAtStart[r].data(), run.guess_, run.guessVelocity_,
                   run.guessLastWritten_);
    }
    run.RunSpan(plan.cut[r].data(), plan.cut[r + 1].data());
  });

  // Check each guess in order; a wrong one runs its range again.
  for (size_t r = 1; r < rangesU; ++r) {
    MergePass& run = *runs[r];
    const MergePass& before = *runs[r - 1];
    // A silent key's edge older than the longest lead of the song acts as
    // any other old edge.
    int64_t old = int64_t{plan.firstTime[r]} - longestLead_;
    int32_t oldEdge = static_cast<int32_t>(std::max<int64_t>(old, std::numeric_limits<int32_t>::min()));
    if (run.SameFuture(before, oldEdge)) continue;
    uint8_t velocities[128];
    before.Velocities(velocities);
    run.StartRun(levelsAtStart[r], metasAtStart[r].data(), before.ps_.notes, velocities,
                 before.ps_.lastWrittenTime);
    run.RunSpan(plan.cut[r].data(), plan.cut[r + 1].data());
  }

  // Put the outputs together. A velocity a range kept for an earlier note
  // goes into that note's byte, wherever the note was written.
  struct Place {
    size_t range;
    size_t pos;
  };
  std::vector<size_t> base(rangesU + 1, out_->write());
  for (size_t r = 0; r < rangesU; ++r) base[r + 1] = base[r] + runs[r]->own_.write();
  for (size_t r = 1; r < rangesU; ++r) {
    marks_[0].push_back(StreamMark{static_cast<ptrdiff_t>(base[r]), runs[r - 1]->ps_.lastWrittenTime});
  }
  uint8_t* w = out_->Extend(base[rangesU] - base[0]);
  RunInParallel(ranges, threads, [&](int ri) {
    size_t r = static_cast<size_t>(ri);
    if (runs[r]->own_.write() > 0) std::memcpy(w + (base[r] - base[0]), runs[r]->own_.data(), runs[r]->own_.write());
  });
  std::array<Place, 128> place;
  place.fill(Place{0, kNoPosition});
  for (size_t r = 0; r < rangesU; ++r) {
    MergePass& run = *runs[r];
    std::array<Place, 128> next;
    for (size_t k = 0; k < 128; ++k) {
      if (r > 0 && place[k].pos != kNoPosition) {
        (*out_)[base[place[k].range] + place[k].pos] = run.external_[k];
      }
      const NoteSlot& slot = run.ps_.notes[k];
      if (slot.strikes <= 0 || slot.velocityPos == kNoPosition) {
        next[k] = Place{0, kNoPosition};
      } else if (slot.velocityPos >= kExternal) {
        next[k] = place[k];
      } else {
        next[k] = Place{r, slot.velocityPos};
      }
    }
    place = next;
  }

  // The state after the last range, as one run would have left it.
  MergePass& last = *runs[rangesU - 1];
  PassState end = last.ps_;
  for (size_t k = 0; k < 128; ++k) {
    NoteSlot& slot = end.notes[k];
    if (place[k].pos != kNoPosition) slot.velocityPos = base[place[k].range] + place[k].pos;
  }
  size_t offs = earlyOffs_.size();
  for (size_t r = 0; r < rangesU; ++r) offs += runs[r]->earlyOffs_.size();
  earlyOffs_.reserve(offs);
  for (size_t r = 0; r < rangesU; ++r) {
    end.sawEndOfTrack = end.sawEndOfTrack || runs[r]->ps_.sawEndOfTrack;
    end.lastEndOfTrack = std::max(end.lastEndOfTrack, runs[r]->ps_.lastEndOfTrack);
    earlyOffs_.insert(earlyOffs_.end(), runs[r]->earlyOffs_.begin(), runs[r]->earlyOffs_.end());
  }
  ps_ = end;
  SetLevels(last.GetLevels());
  std::memcpy(nextMeta_, last.nextMeta_, sizeof nextMeta_);
}

template <PassMode kMode>
void MergePass<kMode>::ChannelEvent(const Event& e) {
  // Delta, status moved onto the output channel, data bytes as read,
  // stored straight into room made once for the whole event.
  uint8_t type = e.kind & 0xF0;
  size_t size = (type == 0xC0 || type == 0xD0) ? 1 : 2;
  int32_t delta = ps_.currentTime - ps_.lastWrittenTime;
  if (static_cast<uint32_t>(delta) >= 0x80) WriteVarLen(*out_, delta);
  uint8_t* w = out_->Room(4);
  size_t n = 0;
  if (static_cast<uint32_t>(delta) < 0x80) w[n++] = static_cast<uint8_t>(delta);
  w[n++] = static_cast<uint8_t>(type + p_.outputChannel);
  w[n++] = e.d1;
  w[n] = e.d2;
  out_->Extend(n + size - 1);
  ps_.statusPos = out_->write() - 1 - size;

  if (!Shaping()) {
    if (type == 0x80 || type == 0x90) CleanUpNote(type, e.d1);
    return;
  }
  switch (type) {
    case 0x80: NoteOff(e.d1); break;
    case 0x90: NoteOn(e.d1, e.d2, e.kind & 0x0F); break;
    default: Controller(e.d1, e.d2); break;  // volume, pan, sustain pedal
  }
}

template <PassMode kMode>
int32_t MergePass<kMode>::ChangeLevel(int track, uint8_t number, uint8_t value) {
  if (number == 10) {
    panFactor_[track] = value <= 64 ? value + 192 : 320 - value;
    return -1;
  }
  CountVolume(volume_[track], -1);
  volume_[track] = value;
  CountVolume(value, 1);
  if (value > ps_.loudestVolume) return ps_.loudestVolume = value;
  if (value == ps_.loudestVolume) return -1;
  int32_t m = LoudestTrackVolume();
  if (m == ps_.loudestVolume) return -1;
  return ps_.loudestVolume = m;
}

template <PassMode kMode>
void MergePass<kMode>::CountVolume(int32_t volume, int change) {
  if (volume > 127) {
    highVolumes_ += change;
  } else if (volume >= 0) {
    size_t v = static_cast<size_t>(volume);
    volumeCount_[v] = static_cast<uint8_t>(volumeCount_[v] + change);
    uint64_t bit = uint64_t{1} << (v & 63);
    volumeBits_[v >> 6] = volumeCount_[v] != 0 ? volumeBits_[v >> 6] | bit : volumeBits_[v >> 6] & ~bit;
  }
}

template <PassMode kMode>
void MergePass<kMode>::CountVolumes() {
  std::memset(volumeCount_, 0, sizeof volumeCount_);
  volumeBits_[0] = volumeBits_[1] = 0;
  highVolumes_ = 0;
  for (int i = 0; i < trackCount_; ++i) CountVolume(volume_[i], 1);
}

template <PassMode kMode>
int32_t MergePass<kMode>::LoudestTrackVolume() const {
  // The highest volume any track holds (0 when none is above it), from
  // the count of tracks at each volume.
  if (highVolumes_ > 0) {
    int32_t m = 0;
    for (int i = 0; i < trackCount_; ++i) m = std::max(m, volume_[i]);
    return m;
  }
  if (volumeBits_[1] != 0) return 127 - __builtin_clzll(volumeBits_[1]);
  if (volumeBits_[0] != 0) return 63 - __builtin_clzll(volumeBits_[0]);
  return 0;
}

template <PassMode kMode>
void MergePass<kMode>::Controller(uint8_t number, uint8_t value) {
  switch (number) {
    case 7: {
      // Only the loudest track volume reaches the device: a CC7 is written
      // when that maximum changes, carrying the new maximum.
      int32_t loudest = ChangeLevel(ps_.chosenTrack, number, value);
      if (loudest < 0) {
        ps_.dropped = true;
      } else {
        (*out_)[out_->write() - 1] = static_cast<uint8_t>(loudest);
      }
      break;
    }
    case 10:  // pan weights the velocities instead of reaching the device
      ChangeLevel(ps_.chosenTrack, number, value);
      ps_.dropped = true;
      break;
    default:  // the sustain pedal passes
      break;
  }
}

template <PassMode kMode>
void MergePass<kMode>::MetaEvent(const MetaRef& meta) {
  // The length is copied byte for byte as read, then the data. A length
  // spread over more than the four bytes a quantity may take would leave a
  // file no reader can follow: it is written in its standard form instead.
  const uint8_t* in = Chosen().start;
  WriteVarLen(*out_, ps_.currentTime - ps_.lastWrittenTime);
  uint8_t* w = out_->Extend(2);
  w[0] = 0xFF;
  w[1] = meta.type;
  size_t length = static_cast<size_t>(meta.length);
  if (meta.dataPos - meta.lengthPos <= 4) {
    size_t copied = static_cast<size_t>(meta.dataPos - meta.lengthPos) + length;
    std::memcpy(out_->Extend(copied), in + meta.lengthPos, copied);
  } else {
    WriteVarLen(*out_, meta.length);
    std::memcpy(out_->Extend(length), in + meta.dataPos, length);
  }
  if (meta.type == 0x51 && Shaping()) {
    SetThresholds(static_cast<double>(meta.tempo) * 0.001 / p_.division);
  }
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
  int64_t num = volume_[ps_.chosenTrack];
  int64_t den = ps_.loudestVolume;
  if (set_.CH_BPH != 0) {
    num *= panFactor_[ps_.chosenTrack];  // volumes are 0..127, pan factors 192..256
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
int64_t MergePass<kMode>::Superpose(int64_t n, const NoteSlot& slot) {
  if (set_.CH_MUL == 0) return n;
  // The softer of the two strikes is shifted right by the fold count + 1
  // and added to the louder one.
  int64_t r = VelocityOf(slot);
  int s = static_cast<int>((static_cast<uint32_t>(slot.folds) + 1u) & 31u);
  return r > n ? (n >> s) + r : n + (r >> s);
}

template <PassMode kMode>
void MergePass<kMode>::WriteNoteOn(NoteSlot& slot, uint8_t velocity, size_t velocityPos) {
  (*out_)[velocityPos] = velocity;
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
  // device can re-trigger the key; pass 2 merges it in. The stream gets its
  // bytes once the pass is over.
  earlyOffs_.push_back(EarlyOff{ps_.currentTime - ps_.earlyOffTicks, key});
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
    VelocityOf(slot) = LimitVelocity(Superpose(n, slot));
    ++slot.folds;
    ++slot.strikes;
  } else if (sounding && d <= ps_.earlyOffTicks) {
    // Too close for an early release: end the note here and strike anew.
    uint8_t v = LimitVelocity(Superpose(n, slot));
    (*out_)[ps_.statusPos] = static_cast<uint8_t>(0x80 + p_.outputChannel);
    (*out_)[velocityPos] = 0;
    uint8_t* w = out_->Extend(4);
    w[0] = 0;
    w[1] = static_cast<uint8_t>(0x90 + p_.outputChannel);
    w[2] = key;
    w[3] = v;
    WriteNoteOn(slot, v, out_->write() - 1);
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
    (*out_)[ps_.statusPos] = static_cast<uint8_t>(0x80 + p_.outputChannel);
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
      out_->Rewind(ps_.eventStart);
      ps_.currentTime = slot.edgeTime + ps_.maxNoteTicks;
      WriteVarLen(*out_, ps_.currentTime - ps_.lastWrittenTime);
      ps_.dropped = false;
    }
    uint8_t* w = out_->Extend(3);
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
void MergePass<kMode>::WriteEarlyOffs() {
  // A Set Tempo that raised the lead can put an early note-off before the
  // one written ahead of it. Pass 2 gets them in time order (equal times
  // keep their order), so that no kept event ever goes back in time.
  {
    // Each tempo change moves only the few note-offs just before it: an
    // insertion sort takes them back in one sweep (and only looks at them
    // when they are in order). Should the moves pile up (a song of
    // ever-rising leads), a merge sort finishes the job; both keep equal
    // times in their order, so the result is the same.
    size_t moves = 0;
    const size_t budget = 16 * earlyOffs_.size() + 1024;
    size_t i = 1;
    for (; i < earlyOffs_.size() && moves <= budget; ++i) {
      EarlyOff x = earlyOffs_[i];
      size_t j = i;
      for (; j > 0 && earlyOffs_[j - 1].time > x.time; --j) earlyOffs_[j] = earlyOffs_[j - 1];
      moves += i - j;
      earlyOffs_[j] = x;
    }
    if (i < earlyOffs_.size()) {
      std::stable_sort(earlyOffs_.begin(), earlyOffs_.end(),
                       [](const EarlyOff& x, const EarlyOff& y) { return x.time < y.time; });
    }
  }
  // The bytes, written in parts at once: a part's first delta counts from
  // the note-off before it. Pass 2 reads the parts back at once as well.
  EarlyOffStream& early = st_.earlyOff;
  const uint8_t off = static_cast<uint8_t>(0x80 + p_.outputChannel);
  const size_t count = earlyOffs_.size();
  constexpr size_t kPart = size_t{1} << 15;
  const size_t parts = (count + kPart - 1) / kPart;
  auto timeBefore = [&](size_t i) { return i == 0 ? early.lastTime : earlyOffs_[i - 1].time; };
  std::vector<size_t> at(parts + 1, 0);
  RunInParallel(static_cast<int>(parts), threads_, [&](int pi) {
    size_t p = static_cast<size_t>(pi), bytes = 0;
    uint8_t scratch[5];
    for (size_t i = p * kPart; i < std::min(count, (p + 1) * kPart); ++i) {
      bytes += EncodeVarLen(earlyOffs_[i].time - timeBefore(i), scratch) + 3;
    }
    at[p + 1] = bytes;
  });
  for (size_t p = 0; p < parts; ++p) at[p + 1] += at[p];
  const size_t base = early.write();
  uint8_t* w = early.Extend(at[parts]);
  RunInParallel(static_cast<int>(parts), threads_, [&](int pi) {
    size_t p = static_cast<size_t>(pi);
    uint8_t* q = w + at[p];
    for (size_t i = p * kPart; i < std::min(count, (p + 1) * kPart); ++i) {
      q += EncodeVarLen(earlyOffs_[i].time - timeBefore(i), q);
      *q++ = off;
      *q++ = earlyOffs_[i].key;
      *q++ = 0;
    }
  });
  for (size_t p = 1; p < parts; ++p) {
    marks_[1].push_back(StreamMark{static_cast<ptrdiff_t>(base + at[p]), timeBefore(p * kPart)});
  }
  if (count > 0) early.lastTime = earlyOffs_.back().time;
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
