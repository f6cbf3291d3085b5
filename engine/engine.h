// The conversion engine: one Standard MIDI File in, one format-0 file with a
// single track on a single channel out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/prompt.h"
#include "settings/settings_vars.h"

namespace quilmo {

constexpr int kMaxTracks = 64;
constexpr int32_t kExhausted = 0x7FFFFFFF;

// Snapshot of the conversion settings, taken at the start of every job. The
// masks wrap out-of-range values (Dif_ch 0 gives channel 15, 17 gives 0).
struct ConversionParams {
  int32_t sameWindowMs = 0;   // Dif_tt & 0x3FF
  int32_t earlyOffMs = 0;     // Dif_del & 0x3FF
  int32_t maxNoteMs = 0;      // Dif_max & 0x1FFF
  int32_t minNoteMs = 0;      // Dif_min & 0x3FF, applied by no pass
  int32_t endTimeMs = 0;      // EndTime & 0x3FFF
  int32_t initialVolume = 0;  // Dif_vol & 0x7F
  int32_t outputChannel = 0;  // (Dif_ch - 1) & 0xF
  int32_t division = 0;       // ticks per quarter note, from the header
};

ConversionParams TakeSnapshot(const Settings& s);

// The reading state of one event stream. read and end are offsets from
// start; end is the LAST byte, so an empty buffer has end == -1.
struct TrackCursor {
  int32_t nextTime = kExhausted;
  int32_t volume = 0;
  int32_t panFactor = 256;
  uint8_t runningStatus = 0;
  const uint8_t* start = nullptr;
  ptrdiff_t read = 0;
  ptrdiff_t end = -1;
};

// The bytes of an output stream. Not a character type: a store into a stream
// then cannot alias the pass's own state, which stays in registers instead
// of being read back after every byte written.
enum class StreamByte : uint8_t {};

// An output stream of a pass: bytes with positions, never pointers, so that
// it can grow while a slot remembers where a velocity byte is. Room is made
// once per event (MakeRoom), not checked byte by byte.
class ByteStream {
 public:
  size_t write() const { return size_; }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(buffer_.get()); }
  uint8_t operator[](size_t pos) const { return static_cast<uint8_t>(buffer_[pos]); }
  void Set(size_t pos, uint8_t b) { buffer_[pos] = StreamByte{b}; }

  // Room for n more bytes at write().
  void MakeRoom(size_t n) {
    if (capacity_ - size_ < n) Grow(n);
  }
  // Appending in room already made.
  void Append(uint8_t b) { buffer_[size_++] = StreamByte{b}; }
  void Put(uint8_t b) {
    MakeRoom(1);
    Append(b);
  }
  void Put(uint8_t a, uint8_t b, uint8_t c) {
    MakeRoom(3);
    Append(a);
    Append(b);
    Append(c);
  }
  void Put(const uint8_t* bytes, size_t n);
  void Rewind(size_t pos) { size_ = pos; }
  // Makes room for `room` bytes, moves the stream's bytes to the end of it
  // and empties the stream; returns where the bytes now start. Writes from
  // the start that stay within room - (their old size) leave them intact.
  const uint8_t* MoveToEnd(size_t room);
  void Reserve(size_t n);
  void Release();
  void Swap(ByteStream& other) {
    buffer_.swap(other.buffer_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(data(), data() + size_); }

 private:
  void Grow(size_t n);
  // From malloc, so that growing a large stream moves its pages (realloc)
  // instead of holding the old and the new copy at once.
  struct Free {
    void operator()(StreamByte* p) const;
  };
  std::unique_ptr<StreamByte[], Free> buffer_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

struct MergedStream : ByteStream {};

struct EarlyOffStream : ByteStream {
  int32_t lastTime = 0;  // time of the last early note-off written
};

struct ConversionReport;  // engine/report.h

// The notes a conversion wrote and the channels it left out that held
// notes, counted by the passes in every conversion, report or not: enough
// to tell a song that came out silent, and why, without converting it again.
struct NotesWritten {
  int64_t noteOns = 0;   // note-ons in the output
  int64_t sounding = 0;  // of them, those with a velocity above 0
  // Bit c: channel c + 1 is left out and held a note-on with a velocity
  // (its data bytes in range).
  uint16_t leftOutWithNotes = 0;
};

// What the first 14 bytes of an input say, read once by the job and
// handed to whoever shows them.
struct SongHeader {
  bool whole = false;  // 14 bytes that begin with "MThd"
  // ... and a header length whose high byte is 0: a header the converter
  // takes (the rest of the length and the format are not looked at).
  bool taken = false;
  uint16_t format = 0;
  uint16_t tracks = 0;
  uint16_t division = 0;  // its top bit set: SMPTE frames
};
SongHeader ReadSongHeader(const uint8_t* bytes, size_t size);

// The records the passes work on; one per job, set up afresh by each job.
struct ConversionState {
  ConversionParams params;
  TrackCursor TrackTable[kMaxTracks];
  MergedStream merged;
  EarlyOffStream earlyOff;
  // When set, the job fills it with what the conversion did (cleared first).
  ConversionReport* report = nullptr;
  // Set by every conversion that gets as far as its tracks.
  NotesWritten written;
  // When set, ConvertFile leaves its complete output with this group to
  // land with others (platform/files.h), instead of replacing it at once.
  class CommitGroup* commitGroup = nullptr;
  // When set, called with the input's header as soon as it is read,
  // before any message about the file.
  std::function<void(const SongHeader& header)> headerRead;
  // When set, called with the whole output file's bytes once they are
  // converted, before they are written.
  std::function<void(const uint8_t* bytes, size_t size)> outputReady;
  // What an input over the 1 GiB a job takes is said as: the Windows
  // program's "out of memory", or the command line's words for the limit.
  MsgId tooLarge = MsgId::NoMemory;
};

enum class PassMode : int32_t { Shaping = 0, CleanUp = 1 };

// Merges TrackTable records 0..trackCount-1 into state.merged. In Shaping
// mode it returns the delta that goes ahead of the final End of Track.
int32_t RunMergePass(ConversionState& state, const Settings& settings, int32_t trackCount,
                     PassMode mode);

// Variable-length quantities, seven bits a byte, most significant group
// first, the high bit set on every byte but the last. ReadVarLen reads at
// cursor.read and never past cursor.end; *complete is cleared when the bytes
// run out before the last byte of the quantity (value then holds what was
// read). Every quantity a pass reads goes through it.
inline int32_t ReadVarLen(TrackCursor& cursor, bool* complete = nullptr) {
  // 32-bit arithmetic that wraps: a malformed quantity of five or more bytes
  // gives whatever its low 32 bits say, never undefined behaviour.
  uint32_t value = 0;
  while (cursor.read <= cursor.end) {
    uint8_t b = cursor.start[cursor.read++];
    value = (value << 7) + (b & 0x7Fu);
    if (b < 0x80) {
      if (complete) *complete = true;
      return static_cast<int32_t>(value);
    }
  }
  if (complete) *complete = false;
  return static_cast<int32_t>(value);
}

// Writes 1 to 4 bytes for 0 to 2^28 - 1, five for larger and negative values
// (which read back exactly).
void WriteLongVarLen(ByteStream& stream, int32_t value);
inline void WriteVarLen(ByteStream& stream, int32_t value) {
  if (static_cast<uint32_t>(value) < 0x80) {  // most deltas: one byte
    stream.Put(static_cast<uint8_t>(value));
  } else {
    WriteLongVarLen(stream, value);
  }
}

// How an in-memory conversion ended.
enum class ConvertStatus {
  Ok,             // output complete
  Truncated,      // output complete, but a track ran past the end of the input
  BadHeader,      // not "MThd" and a zero length byte, or a header cut short
  TooManyTracks,  // more than 64 tracks
  BadChunk,       // a chunk where a track belongs is not "MTrk", or is cut short
};

// The status's name as the code spells it ("Ok", "BadChunk", ...).
inline const char* ConvertStatusName(ConvertStatus s) {
  switch (s) {
    case ConvertStatus::Ok:
      return "Ok";
    case ConvertStatus::Truncated:
      return "Truncated";
    case ConvertStatus::BadHeader:
      return "BadHeader";
    case ConvertStatus::TooManyTracks:
      return "TooManyTracks";
    case ConvertStatus::BadChunk:
      return "BadChunk";
  }
  return "?";
}

// What the job says of a conversion that left nothing to write, in the
// same words wherever a song is converted: too many tracks (the header's
// count), or no song (a header or a chunk that is none). False once said;
// true for Ok and Truncated.
bool StatusTaken(ConvertStatus status, const SongHeader& header, const char* inputName,
                 UserPrompt& prompt);

// Converts the bytes of a whole input file into the bytes of the output
// file. No I/O: the job and the tests both come through here. On any status
// but Ok and Truncated, output is left empty.
ConvertStatus ConvertBuffer(ConversionState& state, const Settings& settings, const uint8_t* input,
                            size_t size, std::vector<uint8_t>& output);

// The same conversion for what it counts in state.report alone (the piano
// roll): the output's bytes are let go as soon as they are made.
ConvertStatus ConvertForReport(ConversionState& state, const Settings& settings,
                               const uint8_t* input, size_t size);

// The conversion job: the same-name test (the paths, then the files they
// name), open, overwrite question, a new file beside the output, convert,
// write, rename it over the output. Returns 0 when the output file was
// written, -1 otherwise (an existing output then stays as it was); every
// failure the user must know of goes through prompt.
int32_t ConvertFile(ConversionState& state, const Settings& settings, const char* inputPath,
                    const char* outputPath, UserPrompt& prompt);

// The same job for a song already read (the command line's standard input),
// named inputName in its messages; readAll false when its reading failed
// part way. With outputPath the output is written as ConvertFile writes it
// (the question included); without, the converted bytes land in converted.
// song is released on the way.
int32_t ConvertSong(ConversionState& state, const Settings& settings, const char* inputName,
                    std::vector<uint8_t>& song, bool readAll, const char* outputPath,
                    std::vector<uint8_t>* converted, UserPrompt& prompt);

}  // namespace quilmo
