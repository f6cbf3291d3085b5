// The walk of `quilmo dump` over the bytes of a Standard MIDI File: the
// header, then each chunk and each track's events, every read checked
// against the end of its chunk and of the file. What it finds goes to a
// sink, one for each output (the listing, the records of midicsv, JSON:
// dump/dump_sinks.h); at the first damaged byte of a track it says where it
// is and what is wrong, and goes on with the next chunk when the framing
// allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dump/dump_event.h"
#include "messages/messages.h"

namespace quilmo {

// The header chunk. Its numbers hold only when complete: the file has the
// six bytes of them and the chunk claims them.
struct DumpHeader {
  uint32_t length;  // what the chunk claims
  bool complete;
  uint32_t format;
  uint32_t tracks;
  uint32_t division;
};

// The head of a chunk after the header: its type and length, then its body.
struct DumpChunk {
  size_t offset;        // where its type starts
  bool cut;             // the file ends before its head does: nothing more holds
  const uint8_t* type;  // four bytes
  uint32_t length;      // what the chunk claims, however much the file holds
  size_t body;          // where its first byte after the head is
  bool track;           // "MTrk"
  uint32_t number;      // tracks only: counted from 0
};

// How the walk ended.
struct DumpEnd {
  bool chunks;         // it went past the header (false: no song, a header cut short)
  uint32_t announced;  // the header's count of tracks
  uint32_t found;      // the tracks the file holds
  // Running status: a status byte was written where it could have run on
  // (in an event read whole or not), and one was left out.
  bool statusWritten;
  bool statusLeftOut;
};

// What the walk finds, in the file's order. The texts are in the language
// DumpFile was given.
class DumpSink {
 public:
  virtual ~DumpSink() = default;
  // The file is no song (it is empty or does not begin with "MThd"); only
  // End follows.
  virtual void NoSong(const std::string& what) = 0;
  virtual void Header(const DumpHeader& header) = 0;
  // A chunk's head, before anything wrong with its length is said.
  virtual void ChunkStart(const DumpChunk& chunk) = 0;
  // A track's events follow, up to TrackEnd.
  virtual void TrackStart(const DumpChunk& chunk) = 0;
  virtual void Event(const DumpEvent& event) = 0;
  // after: the bytes of the chunk left after its end of track, not listed.
  virtual void TrackEnd(size_t after) = 0;
  // The first damaged byte of a part of the file, and what is wrong there.
  virtual void Damage(size_t offset, const std::string& what) = 0;
  // Bytes that the events do not show as they are written (a length in
  // more bytes than it needs, data in an end of track, a header of another
  // length, a chunk that is no track): what no record of midicsv holds.
  virtual void Unlisted(size_t offset, const std::string& what) = 0;
  virtual void End(const DumpEnd& end) = 0;
  // After End: false when the output cannot stand for the whole file (the
  // records from which csvmidi would rebuild another).
  virtual bool Complete() const { return true; }
};

// Walks size bytes at data into sink; true when the file is undamaged, its
// tracks are as many as its header announces and the sink is complete.
bool DumpFile(const uint8_t* data, size_t size, Language language, DumpSink& sink);

}  // namespace quilmo
