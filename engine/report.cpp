// The parts of the conversion report that are not counted event by event.
#include "engine/report.h"

namespace quilmo {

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
