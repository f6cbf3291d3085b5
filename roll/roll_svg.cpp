// Draws the two piano rolls from a report kept whole: a row per key (black
// keys shaded, note names on the left), a bar per note coloured by its input
// channel (channels left out grey, the output's notes in the colour of the
// input note they came from), the places where the note rules acted, a time
// axis in seconds, a legend and the settings used. The same picture from a
// song of any length is roll_drawing.cpp's.
#include "roll/roll_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/engine.h"
#include "messages/messages.h"
#include "roll/roll_shapes.h"

namespace quilmo {

using namespace roll;  // the shapes and layout of roll_shapes.h

double RollLength(const ConversionReport& r) {
  return std::max(r.SecondsAt(r.lengthInTicks), r.SecondsAt(r.lengthOutTicks));
}

bool RollSvg(const ConversionReport& r, const Settings& settings, const RollPicture& pic,
             std::string& text, std::string& error) {
  Layout l;
  SetRange(l, pic, RollLength(r));
  const double from = l.from, to = l.to;

  // The keys that sound anywhere in the range, with a little room.
  int lo = 127, hi = 0;
  auto inRange = [&](const ReportNote& n) {
    return r.SecondsAt(n.off) >= from && r.SecondsAt(n.on) <= to;
  };
  for (const std::vector<ReportNote>* notes : {&r.notesIn, &r.notesOut}) {
    for (const ReportNote& n : *notes) {
      if (!inRange(n)) continue;
      lo = std::min<int>(lo, n.key);
      hi = std::max<int>(hi, n.key);
    }
  }
  SetKeys(l, lo, hi);
  lo = l.lo;
  hi = l.hi;

  text.clear();
  SvgOut o(text);
  size_t shapes = 0;
  Head(o, l, pic, settings);

  // Notes, clipped to the range. A note narrower than a pixel that starts
  // less than a pixel after the last bar of its key goes into that bar.
  bool present[16] = {};
  bool anyLeftOut = false;
  o += "<g>\n";
  auto bars = [&](const std::vector<ReportNote>& notes, double top, bool input) {
    std::vector<const ReportNote*> shown;
    for (const ReportNote& n : notes) {
      if (inRange(n) && n.key >= lo && n.key <= hi) shown.push_back(&n);
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [](const ReportNote* a, const ReportNote* b) { return a->on < b->on; });
    std::vector<Bar> drawn;
    long last[128];
    std::fill(std::begin(last), std::end(last), -1L);
    for (const ReportNote* n : shown) {
      if (input) (n->leftOut ? anyLeftOut : present[n->channel & 15]) = true;
      double x0 = l.X(std::max(from, r.SecondsAt(n->on)));
      double x1 = l.X(std::min(to, r.SecondsAt(n->off)));
      long& at = last[n->key];
      if (at >= 0 && x1 - x0 < 1) {
        Bar& b = drawn[static_cast<size_t>(at)];
        if (x0 < std::max(b.x1, b.x0 + 1) + 1) {  // less than a pixel apart
          b.x1 = std::max(b.x1, x1);
          continue;
        }
      }
      const char* fill = n->leftOut ? kLeftOutColour : kChannelColours[n->channel & 15];
      drawn.push_back({x0, x1, n->key, fill, 0.4 + 0.6 * n->velocity / 127.0});
      at = static_cast<long>(drawn.size()) - 1;
    }
    shapes += drawn.size();
    if (shapes > kMaxShapes) return;
    for (const Bar& b : drawn) BarShape(o, l, b, top);
  };
  bars(r.notesIn, l.top1, true);
  bars(r.notesOut, l.top2, false);
  o += "</g>\n<g>\n";

  // Where the note rules acted, on the converted roll: one mark of a kind
  // per key and pixel, each counted for the legend.
  int64_t counts[4] = {};
  std::vector<bool> marked(4 * 128 * (static_cast<size_t>(l.width) + 1));
  for (const ReportMark& m : r.marks) {
    if (shapes > kMaxShapes) break;
    double s = r.SecondsAt(m.time);
    if (s < from || s > to || m.key < lo || m.key > hi) continue;
    ++counts[static_cast<int>(m.kind) & 3];
    double mx = l.X(s);
    size_t cell = MarkCell(m.kind, m.key, mx, l.width);
    if (marked[cell]) continue;
    marked[cell] = true;
    ++shapes;
    MarkShape(o, l, m.kind, m.key, mx);
  }
  o += "</g>\n";
  if (shapes > kMaxShapes) {
    text.clear();
    error = Say(MsgId::RollTooMany, kMaxShapes);
    return false;
  }
  Legend(o, l, present, anyLeftOut, counts);
  return true;
}

namespace {

// Seconds from 0 on; empty stays as it is.
bool ReadSeconds(const char* name, const std::string& text, double& seconds, std::string& error) {
  if (text.empty()) return true;
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  if (end == nullptr || *end != '\0' || !std::isfinite(seconds) || seconds < 0) {
    error = Say(MsgId::NeedsSeconds, name, text.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool ReadRollRange(const std::string& from, const std::string& to, RollPicture& picture,
                   std::string& error) {
  if (!ReadSeconds("--from", from, picture.from, error) ||
      !ReadSeconds("--to", to, picture.to, error)) {
    return false;
  }
  if (!to.empty() && picture.to <= picture.from) {
    error = Say(MsgId::ToBeforeFrom);
    return false;
  }
  return true;
}

}  // namespace quilmo
