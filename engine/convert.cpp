// The conversion job: everything around the two passes, from the paths the
// user chose to the bytes of the output file.
#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/engine.h"
#include "engine/report.h"
#include "platform/files.h"

namespace quilmo {
namespace {

constexpr size_t kHeadSize = 25;  // MThd chunk, MTrk header, program change

uint32_t Be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void SetUpCursor(TrackCursor& c, const uint8_t* start, size_t length, int32_t volume,
                 int32_t panFactor) {
  c.nextTime = 0;
  c.volume = volume;
  c.panFactor = panFactor;
  c.runningStatus = 0;
  c.start = start;
  c.read = 0;
  c.end = static_cast<ptrdiff_t>(length) - 1;
}

}  // namespace

ConversionParams TakeSnapshot(const Settings& s) {
  // Masks, not clamps: out-of-range values wrap.
  ConversionParams p;
  p.sameWindowMs = s.Dif_tt & 0x3FF;
  p.earlyOffMs = s.Dif_del & 0x3FF;
  p.maxNoteMs = s.Dif_max & 0x1FFF;
  p.minNoteMs = s.Dif_min & 0x3FF;
  p.endTimeMs = s.EndTime & 0x3FFF;
  p.initialVolume = s.Dif_vol & 0x7F;
  p.outputChannel = static_cast<int32_t>((static_cast<uint32_t>(s.Dif_ch) - 1u) & 0xFu);
  return p;
}

SongHeader ReadSongHeader(const uint8_t* bytes, size_t size) {
  SongHeader h;
  h.whole = size >= 14 && std::memcmp(bytes, "MThd", 4) == 0;
  if (!h.whole) return h;
  h.taken = bytes[4] == 0;
  h.format = static_cast<uint16_t>(Be16(bytes + 8));
  h.tracks = static_cast<uint16_t>(Be16(bytes + 10));
  h.division = static_cast<uint16_t>(Be16(bytes + 12));
  return h;
}

namespace {

// The conversion itself, on the snapshot the job took and the header read
// from input's first bytes: on Ok and Truncated
// state.merged holds the whole output file, head included. When the input's
// bytes are `owned`, they are released as soon as pass 1 has read them.
ConvertStatus ConvertToStream(ConversionState& state, const Settings& settings,
                              const SongHeader& header, const uint8_t* input, size_t size,
                              std::vector<uint8_t>* owned = nullptr) {
  ConversionParams& p = state.params;
  state.merged.Release();
  state.earlyOff.Release();
  state.written = NotesWritten();
  if (state.report) state.report->Clear();

  // The header length's high byte must be 0; the rest of the length and the
  // format are not looked at: every input is read as tracks that play
  // together, the first chunk directly after byte 14.
  if (!header.taken) return ConvertStatus::BadHeader;
  const uint32_t trackCount = header.tracks;
  if (trackCount > kMaxTracks) return ConvertStatus::TooManyTracks;
  p.division = static_cast<int32_t>(header.division);
  if (state.report) state.report->division = p.division;

  // Tracks are read in place from the file's bytes. A track that claims
  // more bytes than the file holds keeps the bytes that are there, and the
  // tracks after it, which the file no longer holds, are left out.
  size_t pos = 14;
  size_t total = 0;
  bool truncated = false;
  int32_t tracks = 0;
  for (uint32_t i = 0; i < trackCount && !truncated; ++i) {
    if (size - pos < 8 || std::memcmp(input + pos, "MTrk", 4) != 0) return ConvertStatus::BadChunk;
    size_t length = Be32(input + pos + 4);
    pos += 8;
    if (length > size - pos) {
      length = size - pos;
      truncated = true;
    }
    SetUpCursor(state.TrackTable[tracks++], input + pos, length, p.initialVolume, 256);
    pos += length;
    total += length;
  }

  // The usual room; the streams grow when an input needs more.
  state.merged.Reserve(2 * total + 64);
  state.earlyOff.Reserve(total + 16);
  state.earlyOff.lastTime = 0;

  int32_t endDelta = RunMergePass(state, settings, tracks, PassMode::Shaping);
  for (int i = 0; i < tracks; ++i) SetUpCursor(state.TrackTable[i], nullptr, 0, 0, 0);
  const uint8_t division[2] = {static_cast<uint8_t>(header.division >> 8),
                               static_cast<uint8_t>(header.division)};
  if (owned != nullptr) *owned = std::vector<uint8_t>();

  // Pass 2 reads what pass 1 wrote: record 0 the shaped stream, record 1 the
  // early note-offs (at equal times the shaped stream comes first). It
  // writes over the shaped stream as it reads it: the shaped events move to
  // the end of their buffer, and the cleaned events, written from its start,
  // never overtake them: a kept event is never longer than the events of its
  // stream that it is the first kept one of (its delta covers theirs), so
  // what pass 2 writes never passes what it has read of both streams, and
  // room for all of the early note-offs is left in front.
  size_t shapedSize = state.merged.write();
  size_t earlySize = state.earlyOff.write();
  size_t room = kHeadSize + earlySize + 16 + shapedSize;
  const uint8_t* shaped = state.merged.MoveToEnd(room);
  SetUpCursor(state.TrackTable[0], shaped, shapedSize, p.initialVolume, 0);
  SetUpCursor(state.TrackTable[1], state.earlyOff.data(), earlySize, p.initialVolume, 0);
  uint8_t h[kHeadSize] = {};
  state.merged.Put(h, kHeadSize);  // the head goes in front once the length is known
  int32_t count = earlySize >= 2 ? 2 : 1;
  int32_t lastTime = RunMergePass(state, settings, count, PassMode::CleanUp);
  if (state.report) FinishReport(*state.report, lastTime, endDelta);
  for (int i = 0; i < 2; ++i) SetUpCursor(state.TrackTable[i], nullptr, 0, 0, 0);
  state.earlyOff.Release();

  WriteVarLen(state.merged, endDelta);
  state.merged.Put(0xFF, 0x2F, 0x00);

  uint32_t trackLength = static_cast<uint32_t>(state.merged.write() - kHeadSize + 3);
  std::memcpy(h, "MThd", 4);
  // Always the standard header length: a copied 0, 7 or 10 would leave a
  // file whose track no other reader finds (the input was still read from
  // byte 14 on, whatever its header said).
  std::memcpy(h + 4, "\0\0\0\6", 4);
  h[8] = 0;
  h[9] = 0;  // format 0
  h[10] = 0;
  h[11] = 1;                         // one track
  std::memcpy(h + 12, division, 2);  // the division, unchanged
  std::memcpy(h + 14, "MTrk", 4);
  h[18] = static_cast<uint8_t>(trackLength >> 24);
  h[19] = static_cast<uint8_t>(trackLength >> 16);
  h[20] = static_cast<uint8_t>(trackLength >> 8);
  h[21] = static_cast<uint8_t>(trackLength);
  h[22] = 0x00;  // program 0 on the output channel, at delta 0
  h[23] = static_cast<uint8_t>(0xC0 + p.outputChannel);
  h[24] = 0x00;
  for (size_t i = 0; i < kHeadSize; ++i) state.merged.Set(i, h[i]);
  return truncated ? ConvertStatus::Truncated : ConvertStatus::Ok;
}

}  // namespace

ConvertStatus ConvertBuffer(ConversionState& state, const Settings& settings, const uint8_t* input,
                            size_t size, std::vector<uint8_t>& output) {
  state.params = TakeSnapshot(settings);
  ConvertStatus status = ConvertToStream(state, settings, ReadSongHeader(input, size), input, size);
  output.clear();
  if (status == ConvertStatus::Ok || status == ConvertStatus::Truncated) {
    output.assign(state.merged.data(), state.merged.data() + state.merged.write());
  }
  state.merged.Release();
  return status;
}

ConvertStatus ConvertForReport(ConversionState& state, const Settings& settings,
                               const uint8_t* input, size_t size) {
  state.params = TakeSnapshot(settings);
  ConvertStatus status = ConvertToStream(state, settings, ReadSongHeader(input, size), input, size);
  state.merged.Release();
  return status;
}

namespace {

// The largest input a job takes: the job holds the file, its tracks and the
// streams in memory at once, which a 32-bit process could not address for
// a larger file. Refused before a byte of it is read past the header.
constexpr uint64_t kMaxInputBytes = uint64_t{1} << 30;

// The overwrite question for an output that Look found, and the new file
// beside it. The output is written into a temporary file beside it and
// renamed over it at the very end: every way out before that leaves an
// existing output as it was, and a killed run leaves at most the temporary
// file. Creating fails for an output that is the open input, however the
// paths spell it.
bool OpenOutput(OutputFile& output, const char* outputPath, UserPrompt& prompt) {
  if (output.Exists() && !prompt.AskYesNo(Msg(MsgId::Overwrite, outputPath))) return false;
  if (!output.Create()) {
    prompt.ShowMessage(Msg(MsgId::OutputOpen, outputPath, LastFileError()));
    return false;
  }
  return true;
}

// The header: a song that is no song or has too many tracks is never read
// as a whole.
bool HeaderTaken(const SongHeader& header, const char* inputName, UserPrompt& prompt) {
  if (!header.taken) {
    prompt.ShowMessage(Msg(MsgId::NotSmf, inputName));
    return false;
  }
  if (header.tracks > kMaxTracks) {
    prompt.ShowMessage(Message{MsgId::TooManyTracks, inputName, 0, header.tracks});
    return false;
  }
  return true;
}

// The conversion of a whole song (released on the way); false, with the
// message said, when there is nothing to write.
bool ConvertSaid(ConversionState& state, const Settings& settings, const SongHeader& header,
                 std::vector<uint8_t>& song, const char* inputName, UserPrompt& prompt,
                 ConvertStatus& status) {
  if (song.size() > kMaxInputBytes) {  // it grew while being read
    prompt.ShowMessage(Msg(state.tooLarge, inputName));
    return false;
  }
  status = ConvertToStream(state, settings, header, song.data(), song.size(), &song);
  song = std::vector<uint8_t>();
  return StatusTaken(status, header, inputName, prompt);
}

// Where a job's song comes from: a file it opens, or bytes read already.
class JobSource {
 public:
  explicit JobSource(const char* inputName) : name(inputName) {}
  virtual ~JobSource() = default;
  // Ready, its first bytes (up to 14) in head and got; false with the
  // message said. outputPath: the file the job writes, if any.
  virtual bool Open(const char* outputPath, UserPrompt& prompt) = 0;
  // The output names this very input, however the paths spell it.
  virtual bool IsSameFile(const OutputFile&) { return false; }
  // The whole song, its head included; null with the message said.
  virtual std::vector<uint8_t>* TakeAll(ConversionState& state, UserPrompt& prompt) = 0;
  virtual void Close() {}

  const char* name;
  const uint8_t* head = nullptr;
  size_t got = 0;
  bool readAll = true;  // false when a read failed part way
};

// Where the converted song goes: a file (asked about, replaced whole), or
// bytes for the caller.
class JobSink {
 public:
  virtual ~JobSink() = default;
  virtual const char* Path() const { return nullptr; }
  // Ready to take the song; false with the message said.
  virtual bool Open(JobSource&, UserPrompt&) { return true; }
  // The song of state.merged delivered (and released); false with the
  // message said.
  virtual bool Deliver(ConversionState& state, UserPrompt& prompt) = 0;
};

class FileSource : public JobSource {
 public:
  explicit FileSource(const char* path) : JobSource(path) {}
  bool Open(const char* outputPath, UserPrompt& prompt) override {
    if (outputPath != nullptr && std::strcmp(name, outputPath) == 0) {
      prompt.ShowMessage(Msg(MsgId::SameName, name));
      return false;
    }
    if (!input_.Open(name)) {
      prompt.ShowMessage(Msg(MsgId::InputOpen, name, LastFileError()));
      return false;
    }
    // The header and the size are checked before the output is touched: a
    // file that is no song, has too many tracks or is too large to hold is
    // never read as a whole.
    readAll = input_.Read(head_, sizeof head_, got);
    head = head_;
    return true;
  }
  bool IsSameFile(const OutputFile& output) override { return input_.IsSameFile(output); }
  std::vector<uint8_t>* TakeAll(ConversionState& state, UserPrompt& prompt) override {
    uint64_t size = 0;
    if (input_.Size(size) && size > kMaxInputBytes) {
      prompt.ShowMessage(Msg(state.tooLarge, name));
      return nullptr;
    }
    bytes_.assign(head_, head_ + sizeof head_);
    readAll = readAll && input_.ReadAll(bytes_);
    return &bytes_;
  }
  void Close() override { input_.Close(); }

 private:
  InputFile input_;
  uint8_t head_[14] = {};
  std::vector<uint8_t> bytes_;
};

class SongSource : public JobSource {
 public:
  SongSource(const char* inputName, std::vector<uint8_t>& song, bool whole)
      : JobSource(inputName), song_(song) {
    readAll = whole;
  }
  bool Open(const char*, UserPrompt&) override {
    head = song_.data();
    got = std::min<size_t>(song_.size(), 14);
    return true;
  }
  std::vector<uint8_t>* TakeAll(ConversionState&, UserPrompt&) override { return &song_; }

 private:
  std::vector<uint8_t>& song_;
};

class FileSink : public JobSink {
 public:
  explicit FileSink(const char* path) : path_(path) {}
  const char* Path() const override { return path_; }
  bool Open(JobSource& source, UserPrompt& prompt) override {
    // The output path is looked up once: another spelling of the input (a
    // link, "./", letter case) is the same file, with no question about
    // replacing it.
    output_.Look(path_);
    if (source.IsSameFile(output_)) {
      prompt.ShowMessage(Msg(MsgId::SameName, source.name));
      return false;
    }
    return OpenOutput(output_, path_, prompt);
  }
  // The converted song into the output, renamed over it (or left with the
  // state's group to land later). The rename comes while a file input is
  // still open, so that it cannot land on a file that became the input
  // meanwhile. A group lands later: the batch orders such files so that
  // none is another's input meanwhile.
  bool Deliver(ConversionState& state, UserPrompt& prompt) override {
    if (state.outputReady) state.outputReady(state.merged.data(), state.merged.write());
    bool written = output_.Write(state.merged.data(), state.merged.write());
    int writeError = written ? 0 : LastFileError();
    state.merged.Release();
    if (written && !output_.Commit(state.commitGroup)) {
      written = false;
      writeError = LastFileError();
    }
    if (!written) {
      output_.Discard();
      prompt.ShowMessage(Msg(MsgId::OutputWrite, path_, writeError));
    }
    return written;
  }

 private:
  const char* path_;
  OutputFile output_;
};

class BytesSink : public JobSink {
 public:
  explicit BytesSink(std::vector<uint8_t>& converted) : converted_(converted) {}
  bool Deliver(ConversionState& state, UserPrompt&) override {
    if (state.outputReady) state.outputReady(state.merged.data(), state.merged.write());
    converted_.assign(state.merged.data(), state.merged.data() + state.merged.write());
    state.merged.Release();
    return true;
  }

 private:
  std::vector<uint8_t>& converted_;
};

// Every job: the source opened, its header read once and handed on, the
// sink made ready (the overwrite question), the header checked, the song
// read whole, converted, delivered; a song cut short is said last.
int32_t RunJob(ConversionState& state, const Settings& settings, JobSource& source, JobSink& sink,
               UserPrompt& prompt) {
  state.params = TakeSnapshot(settings);
  if (!source.Open(sink.Path(), prompt)) return -1;
  const SongHeader header = ReadSongHeader(source.head, source.got);
  if (state.headerRead) state.headerRead(header);
  if (!sink.Open(source, prompt)) return -1;
  if (!HeaderTaken(header, source.name, prompt)) return -1;
  std::vector<uint8_t>* song = source.TakeAll(state, prompt);
  if (song == nullptr) return -1;
  ConvertStatus status;
  if (!ConvertSaid(state, settings, header, *song, source.name, prompt, status)) return -1;
  if (!sink.Deliver(state, prompt)) return -1;
  source.Close();
  if (status == ConvertStatus::Truncated || !source.readAll) {
    prompt.ShowMessage(Msg(MsgId::Truncated, source.name));
  }
  return 0;
}

// Memory that runs out anywhere in a job (the input, the streams, the
// report) ends the job with a message, never the program: the files are
// closed and the temporary output removed on the way out.
template <typename Job>
int32_t Guarded(ConversionState& state, const char* inputName, UserPrompt& prompt, Job job) {
  try {
    return job();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  state.merged.Release();
  state.earlyOff.Release();
  prompt.ShowMessage(Msg(MsgId::NoMemory, inputName));
  return -1;
}

}  // namespace

int32_t ConvertFile(ConversionState& state, const Settings& settings, const char* inputPath,
                    const char* outputPath, UserPrompt& prompt) {
  return Guarded(state, inputPath, prompt, [&] {
    FileSource source(inputPath);
    FileSink sink(outputPath);
    return RunJob(state, settings, source, sink, prompt);
  });
}

int32_t ConvertSong(ConversionState& state, const Settings& settings, const char* inputName,
                    std::vector<uint8_t>& song, bool readAll, const char* outputPath,
                    std::vector<uint8_t>* converted, UserPrompt& prompt) {
  return Guarded(state, inputName, prompt, [&] {
    SongSource source(inputName, song, readAll);
    if (outputPath == nullptr) {
      BytesSink sink(*converted);
      return RunJob(state, settings, source, sink, prompt);
    }
    FileSink sink(outputPath);
    return RunJob(state, settings, source, sink, prompt);
  });
}

bool StatusTaken(ConvertStatus status, const SongHeader& header, const char* inputName,
                 UserPrompt& prompt) {
  if (status == ConvertStatus::TooManyTracks) {
    prompt.ShowMessage(Message{MsgId::TooManyTracks, inputName, 0, header.tracks});
    return false;
  }
  if (status == ConvertStatus::BadHeader || status == ConvertStatus::BadChunk) {
    prompt.ShowMessage(Msg(MsgId::NotSmf, inputName));
    return false;
  }
  return true;
}

}  // namespace quilmo
