/*
 * Reads a Standard MIDI File front to back in one pass and hands each finding to the sink as it is
 * met. Run checks the header, then steps from chunk to chunk by their claimed lengths, cut to the
 * file's end. Track decodes the events of one track with VarLen and Body, which move its position
 * forward. A failed read reports its damage and unwinds to Run, which goes on at the next chunk.
 * The flags on damage and running status gather over the whole file, for End and the result.
 */
#include "dump/dump.h"

namespace quilmo {
namespace {

class Walk {
 public:
  Walk(const uint8_t* data, size_t size, Language language, DumpSink& sink)
      : data_(data), size_(size), language_(language), sink_(sink) {}

  // True when the file is undamaged.
  bool Run();

 private:
  const char* Words(MsgId id) const { return Text(id, language_); }
  void Damage(size_t offset, const std::string& what);
  // The events of a track; the bytes left after its end of track.
  size_t Track(size_t begin, size_t end);
  // Reads a variable-length quantity at pos, never at or past end.
  bool VarLen(size_t& pos, size_t end, uint32_t& value, const std::string& what);
  // The body of a sysex or meta event at pos: its length, then that many
  // bytes, all before end; false with the damage said where the event
  // starts (at), in the words of length and ofBytesLeft.
  bool Body(size_t& pos, size_t end, size_t at, MsgId length, MsgId ofBytesLeft, DumpEvent& e);

  const uint8_t* data_;
  size_t size_;
  Language language_;
  DumpSink& sink_;
  bool damaged_ = false;
  bool statusWritten_ = false;
  bool statusLeftOut_ = false;
};

void Walk::Damage(size_t offset, const std::string& what) {
  damaged_ = true;
  sink_.Damage(offset, what);
}

// Takes seven bits from each byte, high bits first, until a byte below 0x80: 0x81 0x48 gives 1 *
// 128 + 72 = 200. The limit of four bytes keeps value within 28 bits.
bool Walk::VarLen(size_t& pos, size_t end, uint32_t& value, const std::string& what) {
  value = 0;
  const size_t start = pos;
  for (int n = 0; n < 4; ++n) {
    if (pos >= end) {
      Damage(start, Format(Words(MsgId::DumpEndsInside), what.c_str()));
      return false;
    }
    uint8_t b = data_[pos++];
    // A leading 0x80 adds only zero bits, so the value is right but could be written shorter.
    if (n == 0 && b == 0x80) {
      sink_.Unlisted(start, Format(Words(MsgId::DumpLongerThanNeeded), what.c_str()));
    }
    value = (value << 7) | (b & 0x7Fu);
    if ((b & 0x80) == 0) return true;
  }
  Damage(start, Format(Words(MsgId::DumpRunsOver), what.c_str()));
  return false;
}

bool Walk::Body(size_t& pos, size_t end, size_t at, MsgId length, MsgId ofBytesLeft,
                DumpEvent& e) {
  uint32_t n;
  if (!VarLen(pos, end, n, Words(length))) return false;
  // Compared with the bytes left rather than as pos + n, which could wrap where size_t has 32
  // bits.
  if (n > end - pos) {
    Damage(at, Format(Words(ofBytesLeft), n, end - pos));
    return false;
  }
  // The event points into the input and owns no copy, so a sink may use data only while those
  // bytes live.
  e.data = data_ + pos;
  e.size = n;
  pos += n;
  return true;
}

// Returns 0 after damage too, so that number alone does not tell a sink whether the track ended
// properly; the Damage call before it does.
size_t Walk::Track(size_t begin, size_t end) {
  uint64_t tick = 0;
  uint8_t running = 0;
  size_t pos = begin;
  bool ended = false;
  while (pos < end && !ended) {
    uint32_t delta;
    if (!VarLen(pos, end, delta, Words(MsgId::DumpDeltaTime))) return 0;
    tick += delta;
    // Damage to an event is reported where the event starts: its status
    // byte, or its first data byte under running status.
    const size_t at = pos;
    if (pos >= end) {
      Damage(at, Words(MsgId::DumpEndsAfterDelta));
      return 0;
    }
    DumpEvent e{tick, delta, data_[pos], false, 0, nullptr, 0};
    if (e.status < 0x80) {
      if (running == 0) {
        Damage(at, Format(Words(MsgId::DumpDataByteWithNoStatus), e.status));
        return 0;
      }
      e.status = running;
      e.running = true;
      statusLeftOut_ = true;
    } else {
      // Only a repeat of the running status could have been left out; a different status byte says
      // nothing about how the file was written.
      if (e.status == running) statusWritten_ = true;
      ++pos;
    }
    if (e.status < 0xF0) {
      // The mask picks 0xC0 to 0xDF, program change and channel pressure, which take one data
      // byte; the other channel events take two.
      size_t need = (e.status & 0xE0) == 0xC0 ? 1 : 2;
      if (end - pos < need) {
        Damage(at, Format(Words(MsgId::DumpEndsInsideEvent), e.status));
        return 0;
      }
      for (size_t i = 0; i < need; ++i) {
        if (data_[pos + i] >= 0x80) {
          Damage(pos + i, Format(Words(MsgId::DumpByteWhereADataByte), data_[pos + i]));
          return 0;
        }
      }
      running = e.status;
      e.data = data_ + pos;
      e.size = static_cast<uint32_t>(need);
      pos += need;
    } else if (e.status == 0xF0 || e.status == 0xF7) {
      running = 0;  // system exclusive cancels running status
      if (!Body(pos, end, at, MsgId::DumpSystemExclusiveLength,
                MsgId::DumpSystemExclusiveOfBytesLeft, e)) {
        return 0;
      }
    } else if (e.status == 0xFF) {
      running = 0;  // so does a meta event
      if (pos >= end) {
        Damage(at, Words(MsgId::DumpEndsInsideMeta));
        return 0;
      }
      e.metaType = data_[pos++];
      if (!Body(pos, end, at, MsgId::DumpMetaEventLength, MsgId::DumpMetaEventOfBytesLeft, e)) {
        return 0;
      }
      ended = e.metaType == 0x2F;
      if (ended && e.size > 0) {
        sink_.Unlisted(at, Format(Words(MsgId::DumpEndOfTrackData), e.size));
      }
    } else {
      Damage(at, Format(Words(MsgId::DumpStatusCannotStandInA), e.status));
      return 0;
    }
    sink_.Event(e);
  }
  if (!ended) {
    Damage(pos, Words(MsgId::DumpNoEndOfTrack));
    return 0;
  }
  if (pos < end) sink_.Unlisted(pos, Format(Words(MsgId::DumpBytesAfterEnd), end - pos));
  return end - pos;
}

bool Walk::Run() {
  // The size is tested first, so Be never reads past the end of a short file, and size_ - 8 below
  // cannot wrap.
  if (size_ < 8 || Be(data_, 4) != 0x4D546864) {  // "MThd"
    sink_.NoSong(size_ == 0 ? Words(MsgId::DumpEmptyFile)
                            : Format(Words(MsgId::DumpBeginsWith), Hex(data_, size_, 8).c_str()));
    sink_.End({false, 0, 0, false, false});
    return false;
  }
  DumpHeader header{Be(data_ + 4, 4), false, 0, 0, 0};
  if (header.length < 6 || size_ - 8 < 6) {
    sink_.Header(header);
    Damage(8, size_ - 8 < 6 ? Words(MsgId::DumpEndsInsideHeader) : Words(MsgId::DumpHeaderShort));
    sink_.End({false, 0, 0, false, false});
    return false;
  }
  header.complete = true;
  header.format = Be(data_ + 8, 2);
  header.tracks = Be(data_ + 10, 2);
  header.division = Be(data_ + 12, 2);
  if (header.length != 6) {
    sink_.Unlisted(4, Format(Words(MsgId::DumpHeaderLength), header.length));
  }
  if (header.format > 2) {
    sink_.Unlisted(8, Format(Words(MsgId::DumpFormatNumber), header.format));
  }
  sink_.Header(header);
  size_t pos = 8;
  uint32_t seen = 0;
  if (header.length > size_ - 8) {
    Damage(pos, Format(Words(MsgId::DumpHeaderPastEnd), header.length, size_ - 8));
    pos = size_;
  } else {
    pos += header.length;
  }
  while (pos < size_) {
    // seen moves on only after a track, so track numbers have no gaps when a chunk of another type
    // stands between two tracks.
    DumpChunk chunk{pos, size_ - pos < 8, data_ + pos, 0, pos + 8, false, seen};
    if (chunk.cut) {
      sink_.ChunkStart(chunk);
      Damage(pos, Format(Words(MsgId::DumpTooFewForChunk), size_ - pos));
      break;
    }
    chunk.length = Be(data_ + pos + 4, 4);
    chunk.track = Be(data_ + pos, 4) == 0x4D54726B;  // "MTrk"
    const size_t left = size_ - chunk.body;
    if (!chunk.track) {
      sink_.Unlisted(pos, Format(Words(MsgId::DumpChunkNoTrack), Quoted(data_ + pos, 4).c_str()));
    }
    sink_.ChunkStart(chunk);
    // A chunk claiming more than the file holds is still read up to the file's end. As end is at
    // least pos + 8, the loop moves on even for a length of 0.
    size_t end = chunk.body + (chunk.length < left ? chunk.length : left);
    if (chunk.length > left) {
      Damage(pos, Format(Words(MsgId::DumpChunkPastEnd), chunk.length, left));
    }
    if (chunk.track) {
      sink_.TrackStart(chunk);
      // Track runs first, being the argument, so its events reach the sink before TrackEnd.
      sink_.TrackEnd(Track(chunk.body, end));
      ++seen;
    }
    pos = end;
  }
  // A wrong count makes the file damaged without a Damage call; the sink learns of it from the two
  // numbers in End.
  if (seen != header.tracks) damaged_ = true;
  sink_.End({true, header.tracks, seen, statusWritten_, statusLeftOut_});
  return !damaged_ && sink_.Complete();
}

}  // namespace

bool DumpFile(const uint8_t* data, size_t size, Language language, DumpSink& sink) {
  return Walk(data, size, language, sink).Run();
}

}  // namespace quilmo
