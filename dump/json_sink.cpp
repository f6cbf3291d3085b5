#include "dump/dump_sinks.h"
#include "text/valid_text.h"

namespace quilmo {

void DumpJson::NoSong(const std::string& what) {
  out_.error(out_.shown + ": " + what);
  Damage(0, what);
}

void DumpJson::Head(const std::string& format, const std::string& tracks,
                    const std::string& division) {
  out_.put("{\"format\": " + format + ", \"tracks\": " + tracks + ", \"division\": " + division +
           ", \"chunks\": [");
  headWritten_ = true;
}

void DumpJson::Header(const DumpHeader& h) {
  if (h.complete) {
    Head(Format("%u", h.format), Format("%u", h.tracks), Format("%u", h.division));
  } else {
    Head("null", "null", "null");
  }
}

void DumpJson::TrackStart(const DumpChunk& c) {
  out_.put(Format("%s\n    {\"track\": %u, \"offset\": %zu, \"length\": %u, \"events\": [",
                  firstChunk_ ? "" : ",", c.number, c.body, c.length));
  firstEvent_ = true;
  firstChunk_ = false;
}

void DumpJson::Event(const DumpEvent& e) {
  out_.put(firstEvent_ ? "\n      " : ",\n      ");
  PutJsonEvent(e, out_.put);
  firstEvent_ = false;
}

void DumpJson::TrackEnd(size_t) { out_.put("]}"); }

void DumpJson::Damage(size_t offset, const std::string& what) {
  damage_.push_back(Format("{\"offset\": %zu, \"what\": %s}", offset, JsonQuote(what).c_str()));
}

void DumpJson::End(const DumpEnd& end) {
  if (!headWritten_) Head("null", "null", "null");
  std::string list;
  for (const std::string& d : damage_) list += (list.empty() ? "" : ", ") + d;
  const bool whole = damage_.empty() && end.announced == end.found;
  out_.put(Format("%s],\n  \"damage\": [%s],\n  \"whole\": %s\n}\n", firstChunk_ ? "" : "\n  ",
                  list.c_str(), whole ? "true" : "false"));
}

}  // namespace quilmo
