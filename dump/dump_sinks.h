// The outputs of `quilmo dump`, one sink each: the readable listing, the
// records of midicsv (from which csvmidi rebuilds the file) and one JSON
// document. A sink prints nothing: it hands its text to the callbacks of a
// DumpOutput, and the command puts it where it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dump/dump.h"
#include "messages/messages.h"
#include "text/json_writer.h"

namespace quilmo {

// Where a sink's text goes, and in which words.
struct DumpOutput {
  Language language;
  std::string shown;  // the file as a line names it
  // The output in pieces: whole lines, or parts of about 64 KiB of a long
  // JSON text or sysex, so that none is held whole.
  std::function<void(const std::string&)> put;
  // A line for standard error (without "quilmo: " and the line break), and
  // a warning, which a quiet run leaves out.
  std::function<void(const std::string&)> error;
  std::function<void(const std::string&)> warning;
};

// The header, then for each track one line per event: absolute tick,
// delta, status and the decoded event; damage where it starts, among the
// lines.
class DumpListing : public DumpSink {
 public:
  explicit DumpListing(DumpOutput out) : out_(std::move(out)) {}
  void NoSong(const std::string& what) override;
  void Header(const DumpHeader& header) override;
  void ChunkStart(const DumpChunk& chunk) override;
  void TrackStart(const DumpChunk& chunk) override;
  void Event(const DumpEvent& event) override;
  void TrackEnd(size_t after) override;
  void Damage(size_t offset, const std::string& what) override;
  void Unlisted(size_t, const std::string&) override {}
  void End(const DumpEnd& end) override;

 private:
  void Line(const std::string& text) { out_.put(text + "\n"); }

  DumpOutput out_;
};

// The records of midicsv; damage, and the first thing of the file that no
// record holds (so that csvmidi would rebuild another file), on standard
// error.
class DumpCsv : public DumpSink {
 public:
  explicit DumpCsv(DumpOutput out) : out_(std::move(out)) {}
  void NoSong(const std::string& what) override;
  void Header(const DumpHeader& header) override;
  void ChunkStart(const DumpChunk&) override {}
  void TrackStart(const DumpChunk& chunk) override;
  void Event(const DumpEvent& event) override;
  void TrackEnd(size_t) override {}
  void Damage(size_t offset, const std::string& what) override;
  void Unlisted(size_t offset, const std::string& what) override;
  void End(const DumpEnd& end) override;
  bool Complete() const override { return unlisted_.empty(); }

 private:
  void Line(const std::string& text) { out_.put(text + "\n"); }

  DumpOutput out_;
  uint32_t track_ = 0;    // the number of the track being read, from 0
  std::string unlisted_;  // what csvmidi would not rebuild
};

// One document: the header's numbers (null where the file holds none),
// each track with its events, the damage and whether the file is whole;
// the same members whatever the file is.
class DumpJson : public DumpSink {
 public:
  explicit DumpJson(DumpOutput out) : out_(std::move(out)), w_(out_.put) {}
  void NoSong(const std::string& what) override;
  void Header(const DumpHeader& header) override;
  void ChunkStart(const DumpChunk&) override {}
  void TrackStart(const DumpChunk& chunk) override;
  void Event(const DumpEvent& event) override;
  void TrackEnd(size_t) override;
  void Damage(size_t offset, const std::string& what) override;
  void Unlisted(size_t, const std::string&) override {}
  void End(const DumpEnd& end) override;

 private:
  // The document's head: the header's numbers, or null for each.
  void Head(const DumpHeader* header);

  DumpOutput out_;
  JsonWriter w_;
  bool headWritten_ = false;
  std::vector<std::pair<size_t, std::string>> damage_;  // collected for the end
};

}  // namespace quilmo
