// Draws the two piano rolls: a row per key (black keys shaded, note names
// on the left), a bar per note coloured by its input channel (channels left
// out grey, the output's notes in the colour of the input note they came
// from), the places where the note rules acted, a time axis in seconds, a
// legend and the settings used.
#include "cli/roll_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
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

// Where everything stands in the picture: the range it shows, the keys,
// the two panels and the legend.
struct Layout {
  int width;
  double left, right, plotW;
  double from, to;
  int lo, hi;
  double rowH, panelH;
  double top1, top2, axisY, legendY;
  int height;

  double X(double seconds) const { return left + (seconds - from) / (to - from) * plotW; }
  double RowY(double top, int key) const { return top + (hi - key) * rowH; }
};

// The range within the song (a range past its end shows its end).
void SetRange(Layout& l, const RollPicture& pic, double end) {
  l.width = std::clamp(pic.width, 400, 20000);
  l.left = 56;
  l.right = 16;
  l.plotW = l.width - l.left - l.right;
  l.from = std::clamp(pic.from, 0.0, end);
  l.to = pic.to >= 0 ? std::min(pic.to, end) : end;
  if (l.to <= l.from) l.to = l.from + 1;
}

// The keys that sound anywhere in the range (lo > hi: none), with a little
// room, and the heights that follow from them.
void SetKeys(Layout& l, int lo, int hi) {
  if (lo > hi) lo = hi = 60;
  lo = std::max(0, lo - 2);
  hi = std::min(127, hi + 2);
  while (hi - lo + 1 < 24) {  // at least two octaves, so that the rows stay readable
    if (lo > 0) --lo;
    if (hi - lo + 1 < 24 && hi < 127) ++hi;
  }
  l.lo = lo;
  l.hi = hi;
  const int keys = hi - lo + 1;
  l.rowH = std::clamp(320.0 / keys, 2.5, 12.0);
  l.panelH = l.rowH * keys;
  l.top1 = 92;
  l.top2 = l.top1 + l.panelH + 40;
  l.axisY = l.top2 + l.panelH;
  l.legendY = l.axisY + 44;
  l.height = static_cast<int>(std::ceil(l.legendY + 54));
}

// The picture's text as it is made: handed on in pieces of about 64 KiB
// when there is a writer, else kept whole.
class SvgOut {
 public:
  explicit SvgOut(std::string& whole) : text_(whole) {}
  SvgOut(std::string& buffer, const RollWriter& write) : text_(buffer), write_(&write) {}
  SvgOut& operator+=(const std::string& s) {
    text_ += s;
    if (write_ != nullptr && text_.size() >= (64u << 10)) Flush();
    return *this;
  }
  SvgOut& operator+=(const char* s) { return *this += std::string(s); }
  // False once the writer refused a piece.
  bool Flush() {
    if (write_ != nullptr && !text_.empty()) {
      if (ok_) ok_ = (*write_)(text_.data(), text_.size());
      text_.clear();
    }
    return ok_;
  }

 private:
  std::string& text_;
  const RollWriter* write_ = nullptr;
  bool ok_ = true;
};

// The title, the settings, the two panels with their keys, and the time grid.
void Head(SvgOut& o, const Layout& l, const RollPicture& pic, const Settings& settings) {
  const int width = l.width, height = l.height;
  const double left = l.left, plotW = l.plotW, from = l.from, to = l.to;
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
       " \xE2\x80\x94 " + Say(MsgId::RollTitle) + "</text>\n";

  // The settings the conversion ran with.
  ConversionParams p = TakeSnapshot(settings);
  std::string leftOut;
  for (int c = 0; c < 16; ++c) {
    if (settings.ChgSetCH[c] == 0) leftOut += (leftOut.empty() ? "" : ", ") + Format("%d", c + 1);
  }
  const std::string dot = " \xC2\xB7 ";
  std::string line1 = Say(MsgId::RollSameWindow, p.sameWindowMs) + dot +
                      Say(MsgId::RollEarlyOff, p.earlyOffMs) + dot +
                      Say(MsgId::RollMaxNote, p.maxNoteMs) + dot +
                      Say(MsgId::RollEndTime, p.endTimeMs) + dot +
                      Say(MsgId::RollInitialVolume, p.initialVolume) + dot +
                      Say(MsgId::RollOutputChannel, p.outputChannel + 1);
  const std::string none = Say(MsgId::RollNone), on = Say(MsgId::RollOn), off = Say(MsgId::RollOff);
  std::string line2 =
      Say(MsgId::RollLeftOutChannels, leftOut.empty() ? none.c_str() : leftOut.c_str()) + dot +
      Say(MsgId::RollPanWeighting, settings.CH_BPH ? on.c_str() : off.c_str()) + dot +
      Say(MsgId::RollSuperposition, settings.CH_MUL ? on.c_str() : off.c_str()) + dot +
      Say(MsgId::RollShown, from, to);
  o += "<text x=\"" + Format("%.0f", left) + "\" y=\"44\" font-size=\"12\" fill=\"#333\">" +
       line1 + "</text>\n";
  o += "<text x=\"" + Format("%.0f", left) + "\" y=\"60\" font-size=\"12\" fill=\"#333\">" +
       line2 + "</text>\n";

  auto panel = [&](double top, const std::string& label) {
    o += Format("<text x=\"%.0f\" y=\"%.1f\" font-size=\"13\" font-weight=\"bold\">%s</text>\n",
                left, top - 7, label.c_str());
    o += Format(
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#fafafa\" "
        "stroke=\"#888\"/>\n",
        left, top, plotW, l.panelH);
    for (int k = l.lo; k <= l.hi; ++k) {
      double y = l.RowY(top, k);
      if (IsBlackKey(k)) {
        o += Format(
            "<rect x=\"%.1f\" y=\"%.2f\" width=\"%.1f\" height=\"%.2f\" fill=\"#ececec\"/>\n", left,
            y, plotW, l.rowH);
      }
      if (k % 12 == 0) {
        o += Format(
            "<line x1=\"%.1f\" y1=\"%.2f\" x2=\"%.1f\" y2=\"%.2f\" stroke=\"#bbb\" "
            "stroke-width=\"0.6\"/>\n",
            left, y + l.rowH, left + plotW, y + l.rowH);
      }
      bool named = k % 12 == 0 || (l.rowH >= 10 && !IsBlackKey(k));
      if (named) {
        o += Format(
            "<text x=\"%.1f\" y=\"%.2f\" font-size=\"%.1f\" text-anchor=\"end\" "
            "fill=\"#222\">%s</text>\n",
            left - 4, y + l.rowH / 2 + 3.5, 10.0, NoteName(k).c_str());
      }
    }
  };
  panel(l.top1, Say(MsgId::RollInput));
  panel(l.top2, Say(MsgId::RollConverted));

  // Time grid through both panels, labels under the lower one; the lines
  // counted in whole steps, so that a range far from 0 ends all the same.
  double step = NiceStep(to - from);
  const int64_t firstLine = static_cast<int64_t>(std::ceil(from / step));
  const int64_t lastLine = static_cast<int64_t>(std::floor((to + 1e-9) / step));
  for (int64_t line = firstLine; line <= lastLine && line - firstLine < 64; ++line) {
    double t = static_cast<double>(line) * step;
    double gx = l.X(t);
    for (double top : {l.top1, l.top2}) {
      o += Format(
          "<line x1=\"%.2f\" y1=\"%.1f\" x2=\"%.2f\" y2=\"%.1f\" stroke=\"#ddd\" "
          "stroke-width=\"0.6\"/>\n",
          gx, top, gx, top + l.panelH);
    }
    o += Format("<line x1=\"%.2f\" y1=\"%.1f\" x2=\"%.2f\" y2=\"%.1f\" stroke=\"#555\"/>\n", gx,
                l.axisY, gx, l.axisY + 5);
    o += Format("<text x=\"%.2f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"middle\">%s</text>\n",
                gx, l.axisY + 17, TimeLabel(t, step).c_str());
  }
  o += Format(
      "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"end\" "
      "fill=\"#555\">%s</text>\n",
      left + plotW, l.axisY + 32, Say(MsgId::RollTimeAxis).c_str());
}

void BarShape(SvgOut& o, const Layout& l, const Bar& b, double top) {
  o += Format(
      "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\" "
      "fill-opacity=\"%.2f\"/>\n",
      b.x0, l.RowY(top, b.key) + 0.5, std::max(1.0, b.x1 - b.x0), std::max(1.0, l.rowH - 1), b.fill,
      b.opacity);
}

void MarkShape(SvgOut& o, const Layout& l, MarkKind kind, int key, double mx) {
  double my = l.RowY(l.top2, key) + l.rowH / 2;
  double rad = std::max(2.5, l.rowH * 0.45);
  switch (kind) {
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

// Legend: the channels that have notes in the range, then the marks there.
void Legend(SvgOut& o, const Layout& l, const bool present[16], bool anyLeftOut,
            const int64_t counts[4]) {
  const double legendY = l.legendY;
  double lx = l.left;
  o += Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">%s</text>\n", lx, legendY,
              Say(MsgId::RollChannels).c_str());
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
    o += Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">%s</text>\n", lx + 15, legendY,
                Say(MsgId::RollLeftOut).c_str());
  }
  double my = legendY + 22;
  lx = l.left;
  o += Format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4.5\" fill=\"none\" stroke=\"#000\"/>\n", lx + 5,
              my - 4);
  o += Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">%s</text>\n", lx + 15, my,
              Say(MsgId::RollFolded,
                  static_cast<long long>(counts[static_cast<int>(MarkKind::Fold)])).c_str());
  lx += 250;
  o += Format("<path d=\"M%.1f %.1fl5 5l-5 5l-5 -5z\" fill=\"none\" stroke=\"#000\"/>\n", lx + 5,
              my - 9);
  o += Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">%s</text>\n", lx + 15, my,
              Say(MsgId::RollRestrike,
                  static_cast<long long>(counts[static_cast<int>(MarkKind::Restrike)])).c_str());
  lx += 190;
  o += Format(
      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000\" "
      "stroke-width=\"1.5\"/>\n",
      lx + 5, my - 11, lx + 5, my + 2);
  o += Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">%s</text>\n", lx + 15, my,
              Say(MsgId::RollEarlyRelease,
                  static_cast<long long>(counts[static_cast<int>(MarkKind::EarlyOff)])).c_str());
  lx += 190;
  o += Format(
      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e00000\" "
      "stroke-width=\"3\"/>\n",
      lx + 5, my - 11, lx + 5, my + 2);
  o += Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">%s</text>\n", lx + 15, my,
              Say(MsgId::RollCut,
                  static_cast<long long>(counts[static_cast<int>(MarkKind::Cut)])).c_str());
  o += "</svg>\n";
}

// The cell of a mark: one of a kind per key and pixel is drawn.
size_t MarkCell(MarkKind kind, int key, double mx, int width) {
  return (static_cast<size_t>(kind) & 3) * 128 * (width + 1) +
         static_cast<size_t>(key) * (width + 1) +
         static_cast<size_t>(std::clamp(mx, 0.0, static_cast<double>(width)));
}

}  // namespace

double RollLength(const ConversionReport& r) {
  Clock clock(r);
  return std::max(clock.Seconds(r.lengthInTicks), clock.Seconds(r.lengthOutTicks));
}

bool RollSvg(const ConversionReport& r, const Settings& settings, const RollPicture& pic,
             std::string& text, std::string& error) {
  Clock clock(r);
  Layout l;
  SetRange(l, pic, RollLength(r));
  const double from = l.from, to = l.to;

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
      double x0 = l.X(std::max(from, clock.Seconds(n->on)));
      double x1 = l.X(std::min(to, clock.Seconds(n->off)));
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
    double s = clock.Seconds(m.time);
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

// The notes and marks of the second conversion, taken as they come and let
// go as soon as the picture knows what they draw. The notes of a panel come
// in the order of their starts (the passes run forward in time; a start, a
// release or an end earlier than a start already met is said by
// Disordered, and the picture is then drawn from a report kept whole). The
// notes of a key wait in line until the first of them is known to be in the
// range or not and narrower than a pixel or not: known at its end, or while
// it still sounds once the pass is past the range's start (for a note that
// began before it) and a pixel past its start (a wide note). A note that
// comes while the bar before it is led by a note still sounding starts
// within that note, so that it goes into the bar when it is narrow.
class Gatherer : public NoteListener {
 public:
  Gatherer(const Clock& clock, const Layout& l) : clock_(clock), l_(l) {
    marked_.assign(4 * 128 * (static_cast<size_t>(l.width) + 1), false);
  }

  bool Disordered() const { return disordered_; }
  bool Over() const { return over_; }
  // After the conversion: the keys in the range (lo > hi: none), the bars
  // of a panel in the order they are drawn.
  int Lo() const { return lo_; }
  int Hi() const { return hi_; }
  // After the conversion: the bars in the order RollSvg makes them, which
  // is the order of their first notes.
  void Finish() {
    for (int i = 0; i < 2; ++i) {
      std::deque<Placed>& placed = panels_[i].bars;
      std::sort(placed.begin(), placed.end(),
                [](const Placed& a, const Placed& b) { return a.seq < b.seq; });
      bars_[i].clear();
      bars_[i].reserve(placed.size());
      for (const Placed& p : placed) {
        const char* fill = p.leftOut ? kLeftOutColour : kChannelColours[p.channel & 15];
        bars_[i].push_back({p.x0, p.x1, p.key, fill, 0.4 + 0.6 * p.velocity / 127.0});
      }
      placed = std::deque<Placed>();
    }
  }
  const std::vector<Bar>& Bars(bool output) const { return bars_[output ? 1 : 0]; }
  const bool* Present() const { return present_; }
  bool AnyLeftOut() const { return anyLeftOut_; }
  struct DrawnMark {
    double mx;
    uint8_t key;
    MarkKind kind;
  };
  const std::vector<DrawnMark>& Marks() const { return marks_; }
  int64_t Count(int kind, int key) const { return markCounts_[kind][key]; }

  void NoteOn(bool output, const ReportNote& n) override {
    if (over_ || disordered_) return;
    Panel& p = panels_[output ? 1 : 0];
    if (!Forward(p, n.on)) return;
    const uint64_t seq = p.seq++;
    const bool past = clock_.Seconds(n.on) > l_.to;  // never in the range
    Held& h = p.held[output ? n.key : (n.channel & 15) * 128 + n.key];
    if (output) {
      // The key's newest strike is the one a release ends.
      h.newest = past ? Held::kPast : Held::kSome;
    } else if (past) {
      ++h.past;  // every strike after it is past the range as well
    }
    if (!past) {
      KeyLine& line = p.lines[n.key];
      line.notes.push_back({n.on, -1, seq, n.velocity, n.channel, n.leftOut, false, nullptr});
      h.open.push_back({n.key, line.taken + line.notes.size() - 1, -1});
      line.notes.back().ref = &h.open.back();
    }
    Advance(p, n.key);
  }

  void NoteOff(bool output, uint8_t channel, uint8_t key, int32_t time) override {
    if (over_ || disordered_) return;
    Panel& p = panels_[output ? 1 : 0];
    if (!Forward(p, time)) return;
    if (output) {
      Held& h = p.held[key];
      if (h.newest == Held::kSome) {
        End(p, h.open.back(), time);
        h.open.pop_back();
      }
      h.newest = Held::kNone;
    } else {
      Held& h = p.held[(channel & 15) * 128 + key];
      if (!h.open.empty()) {
        End(p, h.open.front(), time);
        h.open.pop_front();
      } else if (h.past > 0) {
        --h.past;
      }
    }
    Advance(p, key);
  }

  void AllOff(bool output, int32_t time) override {
    if (over_ || disordered_) return;
    Panel& p = panels_[output ? 1 : 0];
    if (!Forward(p, time)) return;
    for (Held& h : p.held) {
      for (const Ref& r : h.open) End(p, r, time);
      h.open.clear();
      h.past = 0;
      h.newest = Held::kNone;
    }
    for (int k = 0; k < 128; ++k) Advance(p, k);
  }

  void Marked(const ReportMark& m) override {
    if (over_ || disordered_) return;
    double s = clock_.Seconds(m.time);
    if (s < l_.from || s > l_.to) return;
    // Whether the key is in the picture is known at the end; the marks of
    // one key never share a cell with another's.
    ++markCounts_[static_cast<int>(m.kind) & 3][m.key];
    double mx = l_.X(s);
    size_t cell = MarkCell(m.kind, m.key, mx, l_.width);
    if (marked_[cell]) return;
    marked_[cell] = true;
    marks_.push_back({mx, m.key, m.kind});
  }

 private:
  // A sounding note: where its end goes (its place in its key's line, or
  // the bar it leads).
  struct Ref {
    uint8_t key;
    uint64_t index;  // counted from the line's first note ever
    long bar;        // -1 while it waits in the line
  };
  struct Waiting {
    int32_t on, off;
    uint64_t seq;
    uint8_t velocity, channel;
    bool leftOut;
    bool ended;
    Ref* ref;  // while it sounds (a deque's elements stay where they are)
  };
  // The strikes a release can end: input, by channel and key, the oldest
  // first; output, by key, the newest.
  struct Held {
    static constexpr int kNone = 0, kSome = 1, kPast = 2;
    std::deque<Ref> open;
    int64_t past = 0;    // input: strikes past the range, after those in open
    int newest = kNone;  // output: the key's newest strike
  };
  struct Placed {
    double x0, x1;
    uint64_t seq;  // of its first note
    uint8_t key, velocity, channel;
    bool leftOut;
    bool sounding;  // its first note's end is not known yet
  };
  struct KeyLine {
    std::deque<Waiting> notes;
    uint64_t taken = 0;  // notes that left the line
    long last = -1;      // the key's last bar
  };
  struct Panel {
    int32_t now = INT32_MIN;
    uint64_t seq = 0;
    KeyLine lines[128];
    Held held[16 * 128];
    std::deque<Placed> bars;  // no copies while it grows
  };

  bool Forward(Panel& p, int32_t time) {
    if (time < p.now) {
      disordered_ = true;
      return false;
    }
    p.now = time;
    return true;
  }

  void End(Panel& p, const Ref& r, int32_t time) {
    if (r.bar >= 0) {
      Placed& b = p.bars[static_cast<size_t>(r.bar)];
      b.x1 = std::max(b.x1, l_.X(std::min(l_.to, clock_.Seconds(time))));
      b.sounding = false;
      return;
    }
    KeyLine& line = p.lines[r.key];
    Waiting& w = line.notes[static_cast<size_t>(r.index - line.taken)];
    w.off = time;
    w.ended = true;
    w.ref = nullptr;
  }

  // The notes at the front of the key's line that can be placed now, as
  // RollSvg places them.
  void Advance(Panel& p, int key) {
    KeyLine& line = p.lines[key];
    const double from = l_.from, to = l_.to;
    while (!line.notes.empty() && !over_) {
      Waiting& w = line.notes.front();
      const double on = clock_.Seconds(w.on);
      double x1 = 0;
      bool narrow = false;
      if (w.ended) {
        const double off = clock_.Seconds(w.off);
        if (off < from || on > to) {  // out of the range
          Leave(line);
          continue;
        }
        x1 = l_.X(std::min(to, off));
        narrow = x1 - l_.X(std::max(from, on)) < 1;
      } else {
        // Its end comes at the pass's time or later.
        const double now = clock_.Seconds(p.now);
        if (on < from && now < from) return;  // in the range or not
        const double least = l_.X(std::min(to, std::max(from, now)));
        if (least - l_.X(std::max(from, on)) < 1) return;  // narrow or not
      }
      Place(p, line, key, w, on, x1, narrow);
      Leave(line);
    }
  }

  void Leave(KeyLine& line) {
    line.notes.pop_front();
    ++line.taken;
  }

  void Place(Panel& p, KeyLine& line, int key, const Waiting& w, double on, double x1,
             bool narrow) {
    lo_ = std::min(lo_, key);
    hi_ = std::max(hi_, key);
    if (&p == &panels_[0]) (w.leftOut ? anyLeftOut_ : present_[w.channel & 15]) = true;
    const double x0 = l_.X(std::max(l_.from, on));
    if (line.last >= 0 && narrow) {
      Placed& b = p.bars[static_cast<size_t>(line.last)];
      // A bar whose first note still sounds reaches past this note's start.
      if (b.sounding || x0 < std::max(b.x1, b.x0 + 1) + 1) {
        b.x1 = std::max(b.x1, x1);
        return;
      }
    }
    p.bars.push_back({x0, w.ended ? x1 : -HUGE_VAL, w.seq, static_cast<uint8_t>(key), w.velocity,
                      w.channel, w.leftOut, !w.ended});
    line.last = static_cast<long>(p.bars.size()) - 1;
    if (!w.ended) w.ref->bar = line.last;
    if (panels_[0].bars.size() + panels_[1].bars.size() > kMaxShapes) Drop();
  }

  // Too many bars: nothing more is needed but the answer.
  void Drop() {
    over_ = true;
    for (Panel& p : panels_) {
      for (KeyLine& line : p.lines) line.notes = std::deque<Waiting>();
      for (Held& h : p.held) h.open = std::deque<Ref>();
      p.bars = std::deque<Placed>();
    }
    marks_ = std::vector<DrawnMark>();
  }

  const Clock& clock_;
  const Layout& l_;
  Panel panels_[2];
  bool disordered_ = false;
  bool over_ = false;
  int lo_ = 127, hi_ = 0;
  bool present_[16] = {};
  bool anyLeftOut_ = false;
  std::vector<bool> marked_;
  std::vector<DrawnMark> marks_;
  int64_t markCounts_[4][128] = {};
  std::vector<Bar> bars_[2];
};

}  // namespace

struct RollDrawing::Parts {
  const Settings& settings;
  RollPicture picture;
  ConversionReport measured;  // no notes: the length and the tempo map
  Layout layout{};
  std::unique_ptr<Clock> clock;
  std::unique_ptr<Gatherer> gathered;
  std::string whole;  // when drawn from a report kept whole
};

RollDrawing::RollDrawing(const Settings& settings, const RollPicture& picture)
    : parts_(new Parts{settings, picture, {}, {}, nullptr, nullptr, {}}) {}

RollDrawing::RollDrawing(RollDrawing&&) noexcept = default;

RollDrawing::~RollDrawing() = default;

ConvertStatus RollDrawing::Measure(const uint8_t* song, size_t size) {
  ConversionState state;
  state.report = &parts_->measured;
  return ConvertForReport(state, parts_->settings, song, size);
}

double RollDrawing::Length() const { return RollLength(parts_->measured); }

bool RollDrawing::Gather(const uint8_t* song, size_t size, std::string& error) {
  Parts& d = *parts_;
  d.clock.reset(new Clock(d.measured));
  SetRange(d.layout, d.picture, Length());
  d.gathered.reset(new Gatherer(*d.clock, d.layout));
  {
    ConversionState state;
    ConversionReport report;
    report.listener = d.gathered.get();
    state.report = &report;
    ConvertForReport(state, d.settings, song, size);
  }
  if (d.gathered->Disordered()) {
    d.gathered.reset();
    ConversionState state;
    ConversionReport report;
    report.keepNotes = true;
    state.report = &report;
    ConvertForReport(state, d.settings, song, size);
    return RollSvg(report, d.settings, d.picture, d.whole, error);
  }
  Gatherer& g = *d.gathered;
  SetKeys(d.layout, g.Lo(), g.Hi());
  // The bars and the marks on the keys shown, as RollSvg counts them.
  size_t shapes = 0;
  if (!g.Over()) {
    g.Finish();
    shapes = g.Bars(false).size() + g.Bars(true).size();
    for (const Gatherer::DrawnMark& m : g.Marks()) {
      if (m.key >= d.layout.lo && m.key <= d.layout.hi) ++shapes;
    }
  }
  if (g.Over() || shapes > kMaxShapes) {
    d.gathered.reset();
    error = Say(MsgId::RollTooMany, kMaxShapes);
    return false;
  }
  return true;
}

bool RollDrawing::Write(const RollWriter& write) const {
  const Parts& d = *parts_;
  if (!d.gathered) {
    return d.whole.empty() || write(d.whole.data(), d.whole.size());
  }
  const Gatherer& g = *d.gathered;
  const Layout& l = d.layout;
  std::string buffer;
  SvgOut o(buffer, write);
  Head(o, l, d.picture, d.settings);
  o += "<g>\n";
  for (bool output : {false, true}) {
    for (const Bar& b : g.Bars(output)) BarShape(o, l, b, output ? l.top2 : l.top1);
  }
  o += "</g>\n<g>\n";
  for (const Gatherer::DrawnMark& m : g.Marks()) {
    if (m.key >= l.lo && m.key <= l.hi) MarkShape(o, l, m.kind, m.key, m.mx);
  }
  o += "</g>\n";
  int64_t counts[4] = {};
  for (int kind = 0; kind < 4; ++kind) {
    for (int key = l.lo; key <= l.hi; ++key) counts[kind] += g.Count(kind, key);
  }
  Legend(o, l, g.Present(), g.AnyLeftOut(), counts);
  return o.Flush();
}

}  // namespace quilmo
