// Draws the two piano rolls: a row per key (black keys shaded, note names
// on the left), a bar per note coloured by its input channel (channels left
// out grey, the output's notes in the colour of the input note they came
// from), the places where the note rules acted, a time axis in seconds, a
// legend and the settings used.
#include "cli/roll_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "messages/messages.h"
#include "cli/valid_text.h"
#include "engine/engine.h"

namespace quilmo {
namespace {

const char* const kChannelColours[16] = {
    "#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2", "#17becf",
    "#bcbd22", "#393b79", "#637939", "#8c6d31", "#843c39", "#7b4173", "#3182bd", "#e6550d"};
const char kLeftOutColour[] = "#c8c8c8";

// More than this many notes and marks make a picture no renderer draws in
// good time; such a roll asks for a part of the song.
constexpr size_t kMaxShapes = 200000;

std::string NoteName(int key) {
  static const char* const kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                         "F#", "G",  "G#", "A",  "A#", "B"};
  return Format("%s%d", kNames[key % 12], key / 12 - 1);
}

bool IsBlackKey(int key) {
  int k = key % 12;
  return k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
}

// Ticks to seconds by the song's tempo map, the map's running sums kept.
class Clock {
 public:
  explicit Clock(const ConversionReport& r) : division_(r.division) {
    double seconds = 0;
    int64_t from = 0;
    uint32_t tempo = 500000;
    for (const TempoPoint& t : r.tempos) {
      seconds += static_cast<double>(t.tick - from) * tempo;
      from = t.tick;
      tempo = t.tempo;
      points_.push_back({t.tick, static_cast<double>(tempo), seconds});
    }
  }
  double Seconds(int64_t tick) const {
    if (division_ <= 0) return 0;
    auto it = std::upper_bound(points_.begin(), points_.end(), tick,
                               [](int64_t t, const Point& p) { return t < p.tick; });
    double micros = 0;
    int64_t from = 0;
    double tempo = 500000;
    if (it != points_.begin()) {
      --it;
      micros = it->micros;
      from = it->tick;
      tempo = it->tempo;
    }
    return (micros + static_cast<double>(tick - from) * tempo) / 1e6 / division_;
  }

 private:
  struct Point {
    int64_t tick;
    double tempo;
    double micros;  // ticks x tempo summed up to tick
  };
  int32_t division_;
  std::vector<Point> points_;
};

double NiceStep(double span) {
  const double steps[] = {0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600};
  for (double s : steps) {
    if (span / s <= 14) return s;
  }
  return std::ceil(span / 14 / 3600) * 3600;
}

std::string TimeLabel(double seconds, double step) {
  if (step >= 60 || seconds >= 600) {
    int s = static_cast<int>(std::lround(seconds));
    return Format("%d:%02d", s / 60, s % 60);
  }
  return step < 1 ? Format("%.2f s", seconds) : Format("%g s", seconds);
}

// A bar of the roll: notes narrower than a pixel that follow each other on
// a key are drawn as one.
struct Bar {
  double x0, x1;
  int key;
  const char* fill;
  double opacity;
};

}  // namespace

double RollLength(const ConversionReport& r) {
  Clock clock(r);
  return std::max(clock.Seconds(r.lengthInTicks), clock.Seconds(r.lengthOutTicks));
}

bool RollSvg(const ConversionReport& r, const Settings& settings, const RollPicture& pic,
             std::string& o, std::string& error) {
  Clock clock(r);
  const int width = std::clamp(pic.width, 400, 20000);
  const double left = 56, right = 16;
  const double plotW = width - left - right;

  // The range lies within the song (a range past its end shows its end).
  double end = RollLength(r);
  double from = std::clamp(pic.from, 0.0, end);
  double to = pic.to >= 0 ? std::min(pic.to, end) : end;
  if (to <= from) to = from + 1;
  auto x = [&](double seconds) { return left + (seconds - from) / (to - from) * plotW; };

  // The keys that sound anywhere in the range, with a little room.
  int lo = 127, hi = 0;
  auto inRange = [&](const ReportNote& n) {
    return clock.Seconds(n.off) >= from && clock.Seconds(n.on) <= to;
  };
  for (const std::vector<ReportNote>* notes : {&r.notesIn, &r.notesOut}) {
    for (const ReportNote& n : *notes) {
      if (!inRange(n)) continue;
      lo = std::min<int>(lo, n.key);
      hi = std::max<int>(hi, n.key);
    }
  }
  if (lo > hi) lo = hi = 60;
  lo = std::max(0, lo - 2);
  hi = std::min(127, hi + 2);
  while (hi - lo + 1 < 24) {  // at least two octaves, so that the rows stay readable
    if (lo > 0) --lo;
    if (hi - lo + 1 < 24 && hi < 127) ++hi;
  }
  const int keys = hi - lo + 1;
  const double rowH = std::clamp(320.0 / keys, 2.5, 12.0);
  const double panelH = rowH * keys;

  const double top1 = 92;
  const double top2 = top1 + panelH + 40;
  const double axisY = top2 + panelH;
  const double legendY = axisY + 44;
  const int height = static_cast<int>(std::ceil(legendY + 54));

  o.clear();
  size_t shapes = 0;
  o += Format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
      "viewBox=\"0 0 %d %d\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n",
      width, height, width, height);
  o += Format("<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n", width, height);
  // The input's name as UTF-8 XML whatever its bytes; when it had to be
  // guessed or mended, its bytes beside it.
  bool exact = true;
  std::string name = XmlText(pic.name, &exact);
  o += "<text x=\"" + Format("%.0f", left) + "\" y=\"24\" font-size=\"16\" font-weight=\"bold\"" +
       (exact ? std::string() : " data-name-bytes=\"" + HexDigits(pic.name) + "\"") + ">" + name +
       " \xE2\x80\x94 before and after conversion</text>\n";

  // The settings the conversion ran with.
  ConversionParams p = TakeSnapshot(settings);
  std::string leftOut;
  for (int c = 0; c < 16; ++c) {
    if (settings.ChgSetCH[c] == 0) leftOut += (leftOut.empty() ? "" : ", ") + Format("%d", c + 1);
  }
  std::string line1 = Format(
      "same-event window %d ms \xC2\xB7 early note-off %d ms \xC2\xB7 maximum note %d ms \xC2\xB7 "
      "end time %d ms \xC2\xB7 initial volume %d \xC2\xB7 output channel %d",
      p.sameWindowMs, p.earlyOffMs, p.maxNoteMs, p.endTimeMs, p.initialVolume, p.outputChannel + 1);
  std::string line2 = "channels left out: " + (leftOut.empty() ? std::string("none") : leftOut) +
                      Format(" \xC2\xB7 pan weighting %s \xC2\xB7 superposition %s",
                             settings.CH_BPH ? "on" : "off", settings.CH_MUL ? "on" : "off") +
                      Format(" \xC2\xB7 shown %.2f s to %.2f s", from, to);
  o += "<text x=\"" + Format("%.0f", left) + "\" y=\"44\" font-size=\"12\" fill=\"#333\">" +
       line1 + "</text>\n";
  o += "<text x=\"" + Format("%.0f", left) + "\" y=\"60\" font-size=\"12\" fill=\"#333\">" +
       line2 + "</text>\n";

  auto rowY = [&](double top, int key) { return top + (hi - key) * rowH; };
  auto panel = [&](double top, const char* label) {
    o += Format("<text x=\"%.0f\" y=\"%.1f\" font-size=\"13\" font-weight=\"bold\">%s</text>\n",
                left, top - 7, label);
    o += Format(
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#fafafa\" "
        "stroke=\"#888\"/>\n",
        left, top, plotW, panelH);
    for (int k = lo; k <= hi; ++k) {
      double y = rowY(top, k);
      if (IsBlackKey(k)) {
        o += Format(
            "<rect x=\"%.1f\" y=\"%.2f\" width=\"%.1f\" height=\"%.2f\" fill=\"#ececec\"/>\n", left,
            y, plotW, rowH);
      }
      if (k % 12 == 0) {
        o += Format(
            "<line x1=\"%.1f\" y1=\"%.2f\" x2=\"%.1f\" y2=\"%.2f\" stroke=\"#bbb\" "
            "stroke-width=\"0.6\"/>\n",
            left, y + rowH, left + plotW, y + rowH);
      }
      bool named = k % 12 == 0 || (rowH >= 10 && !IsBlackKey(k));
      if (named) {
        o += Format(
            "<text x=\"%.1f\" y=\"%.2f\" font-size=\"%.1f\" text-anchor=\"end\" "
            "fill=\"#222\">%s</text>\n",
            left - 4, y + rowH / 2 + 3.5, 10.0, NoteName(k).c_str());
      }
    }
  };
  panel(top1, "Input");
  panel(top2, "Converted");

  // Time grid through both panels, labels under the lower one; the lines
  // counted in whole steps, so that a range far from 0 ends all the same.
  double step = NiceStep(to - from);
  const int64_t firstLine = static_cast<int64_t>(std::ceil(from / step));
  const int64_t lastLine = static_cast<int64_t>(std::floor((to + 1e-9) / step));
  for (int64_t line = firstLine; line <= lastLine && line - firstLine < 64; ++line) {
    double t = static_cast<double>(line) * step;
    double gx = x(t);
    for (double top : {top1, top2}) {
      o += Format(
          "<line x1=\"%.2f\" y1=\"%.1f\" x2=\"%.2f\" y2=\"%.1f\" stroke=\"#ddd\" "
          "stroke-width=\"0.6\"/>\n",
          gx, top, gx, top + panelH);
    }
    o += Format("<line x1=\"%.2f\" y1=\"%.1f\" x2=\"%.2f\" y2=\"%.1f\" stroke=\"#555\"/>\n", gx,
                axisY, gx, axisY + 5);
    o += Format("<text x=\"%.2f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"middle\">%s</text>\n",
                gx, axisY + 17, TimeLabel(t, step).c_str());
  }
  o += Format(
      "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"end\" "
      "fill=\"#555\">time (seconds)</text>\n",
      left + plotW, axisY + 32);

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
      double x0 = x(std::max(from, clock.Seconds(n->on)));
      double x1 = x(std::min(to, clock.Seconds(n->off)));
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
    for (const Bar& b : drawn) {
      o += Format(
          "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\" "
          "fill-opacity=\"%.2f\"/>\n",
          b.x0, rowY(top, b.key) + 0.5, std::max(1.0, b.x1 - b.x0), std::max(1.0, rowH - 1), b.fill,
          b.opacity);
    }
  };
  bars(r.notesIn, top1, true);
  bars(r.notesOut, top2, false);
  o += "</g>\n<g>\n";

  // Where the note rules acted, on the converted roll: one mark of a kind
  // per key and pixel, each counted for the legend.
  int64_t counts[4] = {};
  std::vector<bool> marked(4 * 128 * (static_cast<size_t>(width) + 1));
  for (const ReportMark& m : r.marks) {
    if (shapes > kMaxShapes) break;
    double s = clock.Seconds(m.time);
    if (s < from || s > to || m.key < lo || m.key > hi) continue;
    ++counts[static_cast<int>(m.kind) & 3];
    double mx = x(s);
    size_t cell = (static_cast<size_t>(m.kind) & 3) * 128 * (width + 1) +
                  static_cast<size_t>(m.key) * (width + 1) +
                  static_cast<size_t>(std::clamp(mx, 0.0, static_cast<double>(width)));
    if (marked[cell]) continue;
    marked[cell] = true;
    ++shapes;
    double my = rowY(top2, m.key) + rowH / 2;
    double rad = std::max(2.5, rowH * 0.45);
    switch (m.kind) {
      case MarkKind::Fold:
        o += Format(
            "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"none\" stroke=\"#000\" "
            "stroke-width=\"1\"/>\n",
            mx, my, rad);
        break;
      case MarkKind::Restrike:
        o += Format(
            "<path d=\"M%.2f %.2fl%.2f %.2fl%.2f %.2fl%.2f %.2fz\" fill=\"none\" "
            "stroke=\"#000\" stroke-width=\"1\"/>\n",
            mx, my - rad, rad, rad, -rad, rad, -rad, -rad);
        break;
      case MarkKind::EarlyOff:
        o += Format(
            "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#000\" "
            "stroke-width=\"1.5\"/>\n",
            mx, my - rad - 1.5, mx, my + rad + 1.5);
        break;
      case MarkKind::Cut:
        o += Format(
            "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#e00000\" "
            "stroke-width=\"3\"/>\n",
            mx, my - rad - 2, mx, my + rad + 2);
        break;
    }
  }
  o += "</g>\n";
  if (shapes > kMaxShapes) {
    o.clear();
    error = Say(MsgId::RollTooMany, kMaxShapes);
    return false;
  }

  // Legend: the channels that have notes in the range, then the marks there.
  double lx = left;
  o += Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">channels:</text>\n", lx, legendY);
  lx += 66;
  for (int c = 0; c < 16; ++c) {
    if (!present[c]) continue;
    o += Format("<rect x=\"%.1f\" y=\"%.1f\" width=\"12\" height=\"12\" fill=\"%s\"/>\n", lx,
                legendY - 10, kChannelColours[c]);
    o +=
        Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">%d</text>\n", lx + 15, legendY, c + 1);
    lx += c + 1 >= 10 ? 40 : 32;
  }
  if (anyLeftOut) {
    o += Format("<rect x=\"%.1f\" y=\"%.1f\" width=\"12\" height=\"12\" fill=\"%s\"/>\n", lx,
                legendY - 10, kLeftOutColour);
    o += Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">left out</text>\n", lx + 15, legendY);
  }
  double my = legendY + 22;
  lx = left;
  o += Format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4.5\" fill=\"none\" stroke=\"#000\"/>\n", lx + 5,
              my - 4);
  o += Format(
      "<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">strike folded into the note "
      "(%lld)</text>\n",
      lx + 15, my, static_cast<long long>(counts[static_cast<int>(MarkKind::Fold)]));
  lx += 250;
  o += Format("<path d=\"M%.1f %.1fl5 5l-5 5l-5 -5z\" fill=\"none\" stroke=\"#000\"/>\n", lx + 5,
              my - 9);
  o += Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">close re-strike (%lld)</text>\n",
              lx + 15, my, static_cast<long long>(counts[static_cast<int>(MarkKind::Restrike)]));
  lx += 190;
  o += Format(
      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000\" "
      "stroke-width=\"1.5\"/>\n",
      lx + 5, my - 11, lx + 5, my + 2);
  o += Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">early release (%lld)</text>\n", lx + 15,
              my, static_cast<long long>(counts[static_cast<int>(MarkKind::EarlyOff)]));
  lx += 190;
  o += Format(
      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e00000\" "
      "stroke-width=\"3\"/>\n",
      lx + 5, my - 11, lx + 5, my + 2);
  o += Format(
      "<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">cut at the maximum length "
      "(%lld)</text>\n",
      lx + 15, my, static_cast<long long>(counts[static_cast<int>(MarkKind::Cut)]));
  o += "</svg>\n";
  return true;
}

}  // namespace quilmo
