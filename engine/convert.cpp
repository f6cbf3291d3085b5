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

namespace {

// The conversion itself, on the snapshot the job took: on Ok and Truncated
// state.merged holds the whole output file, head included. When the input's
// bytes are `owned`, they are released as soon as pass 1 has read them.
ConvertStatus ConvertToStream(ConversionState& state, const Settings& settings,
                              const uint8_t* input, size_t size,
                              std::vector<uint8_t>* owned = nullptr) {
  ConversionParams& p = state.params;
  state.merged.Release();
  state.earlyOff.Release();
  state.written = NotesWritten();
  if (state.report) state.report->Clear();

  // The header length's high byte must be 0; the rest of the length and the
  // format are not looked at: every input is read as tracks that play
  // together, the first chunk directly after byte 14.
  if (size < 14 || std::memcmp(input, "MThd\0", 5) != 0) return ConvertStatus::BadHeader;
  uint32_t trackCount = Be16(input + 10);
  if (trackCount > kMaxTracks) return ConvertStatus::TooManyTracks;
  p.division = static_cast<int32_t>(Be16(input + 12));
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
  uint8_t division[2] = {input[12], input[13]};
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
  ConvertStatus status = ConvertToStream(state, settings, input, size);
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
  ConvertStatus status = ConvertToStream(state, settings, input, size);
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
bool HeaderTaken(const uint8_t* head, size_t got, const char* inputName, UserPrompt& prompt) {
  if (got < 14 || std::memcmp(head, "MThd\0", 5) != 0) {
    prompt.ShowMessage(Msg(MsgId::NotSmf, inputName));
    return false;
  }
  if (Be16(head + 10) > kMaxTracks) {
    prompt.ShowMessage(Message{MsgId::TooManyTracks, inputName, 0, Be16(head + 10)});
    return false;
  }
  return true;
}

// The conversion of a whole song (released on the way); false, with the
// message said, when there is nothing to write.
bool ConvertSaid(ConversionState& state, const Settings& settings, std::vector<uint8_t>& song,
                 const char* inputName, UserPrompt& prompt, ConvertStatus& status) {
  if (song.size() > kMaxInputBytes) {  // it grew while being read
    prompt.ShowMessage(Msg(state.tooLarge, inputName));
    return false;
  }
  const long long tracks = song.size() >= 12 ? Be16(song.data() + 10) : 0;
  status = ConvertToStream(state, settings, song.data(), song.size(), &song);
  song = std::vector<uint8_t>();
  if (status == ConvertStatus::TooManyTracks) {
    prompt.ShowMessage(Message{MsgId::TooManyTracks, inputName, 0, tracks});
    return false;
  }
  if (status == ConvertStatus::BadHeader || status == ConvertStatus::BadChunk) {
    prompt.ShowMessage(Msg(MsgId::NotSmf, inputName));
    return false;
  }
  return true;
}

// The converted song into the output, renamed over it (or left with the
// state's group to land later).
bool WriteSaid(ConversionState& state, OutputFile& output, const char* outputPath,
               UserPrompt& prompt) {
  if (state.outputReady) state.outputReady(state.merged.data(), state.merged.write());
  bool written = output.Write(state.merged.data(), state.merged.write());
  int writeError = written ? 0 : LastFileError();
  state.merged.Release();
  if (written && !output.Commit(state.commitGroup)) {
    written = false;
    writeError = LastFileError();
  }
  if (!written) {
    output.Discard();
    prompt.ShowMessage(Msg(MsgId::OutputWrite, outputPath, writeError));
  }
  return written;
}

int32_t RunJob(ConversionState& state, const Settings& settings, const char* inputPath,
               const char* outputPath, UserPrompt& prompt) {
  state.params = TakeSnapshot(settings);
  if (std::strcmp(inputPath, outputPath) == 0) {
    prompt.ShowMessage(Msg(MsgId::SameName, inputPath));
    return -1;
  }
  InputFile input;
  if (!input.Open(inputPath)) {
    prompt.ShowMessage(Msg(MsgId::InputOpen, inputPath, LastFileError()));
    return -1;
  }
  // The header and the size are checked before the output is touched: a
  // file that is no song, has too many tracks or is too large to hold is
  // never read as a whole.
  uint8_t head[14];
  size_t got = 0;
  bool readAll = input.Read(head, sizeof head, got);
  if (state.headerRead) state.headerRead(head, got);
  // The output path is looked up once: another spelling of the input (a
  // link, "./", letter case) is the same file, with no question about
  // replacing it.
  OutputFile output;
  output.Look(outputPath);
  if (input.IsSameFile(output)) {
    prompt.ShowMessage(Msg(MsgId::SameName, inputPath));
    return -1;
  }
  if (!OpenOutput(output, outputPath, prompt)) return -1;
  if (!HeaderTaken(head, got, inputPath, prompt)) return -1;
  uint64_t size = 0;
  if (input.Size(size) && size > kMaxInputBytes) {
    prompt.ShowMessage(Msg(state.tooLarge, inputPath));
    return -1;
  }
  std::vector<uint8_t> bytes(head, head + sizeof head);
  readAll = readAll && input.ReadAll(bytes);
  ConvertStatus status;
  if (!ConvertSaid(state, settings, bytes, inputPath, prompt, status)) return -1;
  // The rename comes while the input is still open, so that it cannot land
  // on a file that became the input meanwhile. A group lands later: the
  // batch orders such files so that none is another's input meanwhile.
  if (!WriteSaid(state, output, outputPath, prompt)) return -1;
  input.Close();
  if (status == ConvertStatus::Truncated || !readAll) {
    prompt.ShowMessage(Msg(MsgId::Truncated, inputPath));
  }
  return 0;
}

int32_t RunSongJob(ConversionState& state, const Settings& settings, const char* inputName,
                   std::vector<uint8_t>& song, bool readAll, const char* outputPath,
                   std::vector<uint8_t>* converted, UserPrompt& prompt) {
  state.params = TakeSnapshot(settings);
  if (state.headerRead) state.headerRead(song.data(), std::min<size_t>(song.size(), 14));
  OutputFile output;
  if (outputPath != nullptr) {
    output.Look(outputPath);
    if (!OpenOutput(output, outputPath, prompt)) return -1;
  }
  if (!HeaderTaken(song.data(), song.size(), inputName, prompt)) return -1;
  ConvertStatus status;
  if (!ConvertSaid(state, settings, song, inputName, prompt, status)) return -1;
  if (outputPath != nullptr) {
    if (!WriteSaid(state, output, outputPath, prompt)) return -1;
  } else {
    if (state.outputReady) state.outputReady(state.merged.data(), state.merged.write());
    converted->assign(state.merged.data(), state.merged.data() + state.merged.write());
    state.merged.Release();
  }
  if (status == ConvertStatus::Truncated || !readAll) {
    prompt.ShowMessage(Msg(MsgId::Truncated, inputName));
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
    return RunJob(state, settings, inputPath, outputPath, prompt);
  });
}

int32_t ConvertSong(ConversionState& state, const Settings& settings, const char* inputName,
                    std::vector<uint8_t>& song, bool readAll, const char* outputPath,
                    std::vector<uint8_t>* converted, UserPrompt& prompt) {
  return Guarded(state, inputName, prompt, [&] {
    return RunSongJob(state, settings, inputName, song, readAll, outputPath, converted, prompt);
  });
}

}  // namespace quilmo
