// The parts of the conversion report that are not counted event by event.
#include "engine/report.h"

namespace quilmo {

double ConversionReport::SecondsAt(int64_t tick) const {
  if (division <= 0) return 0;
  double seconds = 0;
  int64_t from = 0;
  uint32_t tempo = 500000;  // 120 beats per minute until the first Set Tempo
  for (const TempoPoint& t : tempos) {
    if (t.tick >= tick) break;
    seconds += static_cast<double>(t.tick - from) * tempo;
    from = t.tick;
    tempo = t.tempo;
  }
  seconds += static_cast<double>(tick - from) * tempo;
  return seconds / 1e6 / division;
}

void ConversionReport::Clear() {
  bool keep = keepNotes;
  NoteListener* told = listener;
  *this = ConversionReport();
  keepNotes = keep;
  listener = told;
}

void FinishReport(ConversionReport& r, int32_t lastEventTicks, int32_t endDelta) {
  // Both stay below 2^28, so the sum fits.
  r.lengthOutTicks = lastEventTicks + endDelta;
  r.lengthInSeconds = r.SecondsAt(r.lengthInTicks);
  r.lengthOutSeconds = r.SecondsAt(r.lengthOutTicks);
  for (ReportNote& n : r.notesOut) {
    if (n.off < 0) n.off = r.lengthOutTicks;
  }
  if (r.listener) r.listener->AllOff(true, r.lengthOutTicks);
}

}  // namespace quilmo
