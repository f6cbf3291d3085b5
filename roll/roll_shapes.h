// The shapes of the piano roll and where they stand: the layout of the two
// panels, the bars, the head, the marks and the legend, written into the
// picture's text as it is made.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "roll/roll_svg.h"
#include "engine/report.h"
#include "settings/settings_vars.h"

namespace quilmo::roll {

inline const char* const kChannelColours[16] = {
    "#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2", "#17becf",
    "#bcbd22", "#393b79", "#637939", "#8c6d31", "#843c39", "#7b4173", "#3182bd", "#e6550d"};
inline const char kLeftOutColour[] = "#c8c8c8";

// More than this many notes and marks make a picture no renderer draws in
// good time; such a roll asks for a part of the song.
constexpr size_t kMaxShapes = 200000;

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

// The range within the song (a range past its end shows its end).
void SetRange(Layout& l, const RollPicture& pic, double end);

// The keys that sound anywhere in the range (lo > hi: none), with a little
// room, and the heights that follow from them.
void SetKeys(Layout& l, int lo, int hi);

// The title, the settings, the two panels with their keys, and the time grid.
void Head(SvgOut& o, const Layout& l, const RollPicture& pic, const Settings& settings);

// A bar in the panel whose top is top, in its key's row.
void BarShape(SvgOut& o, const Layout& l, const Bar& b, double top);

// A mark of the converted panel at x mx on key: a circle for a fold, a
// diamond for a close re-strike, a stroke for an early release, red for a cut.
void MarkShape(SvgOut& o, const Layout& l, MarkKind kind, int key, double mx);

// Legend: the channels that have notes in the range, then the marks there.
void Legend(SvgOut& o, const Layout& l, const bool present[16], bool anyLeftOut,
            const int64_t counts[4]);

// The cell of a mark: one of a kind per key and pixel is drawn.
size_t MarkCell(MarkKind kind, int key, double mx, int width);

}  // namespace quilmo::roll
