// The piano roll of a song of any length, in memory bounded by what the
// picture shows (RollDrawing in roll_svg.h): the second conversion's notes
// and marks taken as they come and let go as soon as the picture knows what
// they draw, the bars and marks that stay, and the picture written in
// pieces, byte for byte what RollSvg draws from a report kept whole.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "messages/messages.h"
#include "roll/roll_shapes.h"
#include "roll/roll_svg.h"

namespace quilmo {

using namespace roll;  // the shapes and layout of roll_shapes.h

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
  // measured: the song's tempo map.
  Gatherer(const ConversionReport& measured, const Layout& l) : measured_(measured), l_(l) {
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
    const bool past = measured_.SecondsAt(n.on) > l_.to;  // never in the range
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
    double s = measured_.SecondsAt(m.time);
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
      b.x1 = std::max(b.x1, l_.X(std::min(l_.to, measured_.SecondsAt(time))));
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
      const double on = measured_.SecondsAt(w.on);
      double x1 = 0;
      bool narrow = false;
      if (w.ended) {
        const double off = measured_.SecondsAt(w.off);
        if (off < from || on > to) {  // out of the range
          Leave(line);
          continue;
        }
        x1 = l_.X(std::min(to, off));
        narrow = x1 - l_.X(std::max(from, on)) < 1;
      } else {
        // Its end comes at the pass's time or later.
        const double now = measured_.SecondsAt(p.now);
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

  const ConversionReport& measured_;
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
  std::unique_ptr<Gatherer> gathered;
  std::string whole;  // when drawn from a report kept whole
};

RollDrawing::RollDrawing(const Settings& settings, const RollPicture& picture)
    : parts_(new Parts{settings, picture, {}, {}, nullptr, {}}) {}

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
  SetRange(d.layout, d.picture, Length());
  d.gathered.reset(new Gatherer(d.measured, d.layout));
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
