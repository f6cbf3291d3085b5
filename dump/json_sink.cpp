/*
 * Writes the dump as one JSON document while the walk calls in: Head opens the "chunks" array,
 * each track adds an object to it, and End closes the array and the document. Damage can arrive
 * while that array is open, so damage_ keeps it until End.
 */
#include "dump/dump_sinks.h"

namespace quilmo {

// The head's members stand on the document's opening line, the chunks one
// per line, each with its events one per line.
void DumpJson::Head(const DumpHeader* h) {
  w_.BeginObject(JsonLayout::Lines);
  auto number = [this, h](const char* name, uint32_t value) {
    w_.SameLine().Key(name);
    if (h) {
      w_.Unsigned(value);
    } else {
      w_.Null();
    }
  };
  // The 0 only avoids reading through a null h; number writes null then.
  number("format", h ? h->format : 0);
  number("tracks", h ? h->tracks : 0);
  number("division", h ? h->division : 0);
  w_.SameLine().Key("chunks").BeginArray(JsonLayout::Lines);
  headWritten_ = true;
}

void DumpJson::NoSong(const std::string& what) {
  out_.error(out_.shown + ": " + what);
  // Kept as damage too, so that "whole" comes out false.
  Damage(0, what);
}

void DumpJson::Header(const DumpHeader& h) { Head(h.complete ? &h : nullptr); }

void DumpJson::TrackStart(const DumpChunk& c) {
  w_.BeginObject();
  w_.Key("track").Unsigned(c.number);
  w_.Key("offset").Unsigned(c.body);
  w_.Key("length").Unsigned(c.length);
  w_.Key("events").BeginArray(JsonLayout::LinesClosedAtLast);
}

void DumpJson::Event(const DumpEvent& e) { WriteJsonEvent(e, w_); }

void DumpJson::TrackEnd(size_t) {
  w_.EndArray();
  w_.EndObject();
}

void DumpJson::Damage(size_t offset, const std::string& what) { damage_.push_back({offset, what}); }

void DumpJson::End(const DumpEnd& end) {
  // Without a head there would be no open array for the next line to close.
  if (!headWritten_) Head(nullptr);
  w_.EndArray();
  w_.Key("damage").BeginArray();
  for (const auto& [offset, what] : damage_) {
    w_.BeginObject();
    w_.Key("offset").Unsigned(offset);
    w_.Key("what").String(what);
    w_.EndObject();
  }
  w_.EndArray();
  // Three tracks announced but two found is not whole, even without damage.
  w_.Key("whole").Bool(damage_.empty() && end.announced == end.found);
  w_.EndObject();
  w_.Finish();
}

}  // namespace quilmo
