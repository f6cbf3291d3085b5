// One event of `quilmo dump` in each of its layouts: the listing's line,
// the record of midicsv and the JSON object; and the text helpers they share
// with the walk over the file (dump/dump.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "messages/messages.h"
#include "text/json_writer.h"

namespace quilmo {

// An event as the track holds it: its data bytes (a channel event's one or
// two, a sysex's or a meta event's body).
struct DumpEvent {
  uint64_t tick;
  uint32_t delta;
  uint8_t status;
  bool running;      // the status byte was not written
  uint8_t metaType;  // meta events only
  const uint8_t* data;
  uint32_t size;
};

// The listing's line of an event: tick, delta, status and what it is.
std::string ListingText(const DumpEvent& e, Language language);
// The record of midicsv, with the tracks counted from 0.
std::string CsvRecord(const DumpEvent& e, uint32_t track);
// One JSON object, through the writer (which hands a long text or sysex on
// in pieces as it goes).
void WriteJsonEvent(const DumpEvent& e, JsonWriter& w);

// Up to max bytes as hex, " ..." when there are more.
std::string Hex(const uint8_t* bytes, size_t n, size_t max = 16);
// A text of the file, quoted; code page 932 characters as text, other bytes as \xHH.
std::string Quoted(const uint8_t* bytes, size_t n);
// n big-endian bytes.
uint32_t Be(const uint8_t* p, int n);

}  // namespace quilmo
