// Draws the parts of the two piano rolls: a row per key (black keys shaded,
// note names on the left), the places where the note rules acted, a time
// axis in seconds, a legend and the settings used.
#include "cli/roll_shapes.h"

#include <cmath>
#include <cstdio>

#include "text/valid_text.h"
#include "engine/engine.h"
#include "messages/messages.h"

namespace quilmo::roll {
namespace {
// Lays out the two-panel picture and appends its SVG text piece by piece to one SvgOut. SetRange
// and SetKeys fill the Layout that the drawing functions read, so both come before Head. Head
// opens the svg element and paints the backgrounds and grid; BarShape and MarkShape add to it, and
// Legend closes the element, so it has to come last. SVG paints later shapes over earlier ones,
// which is why the bars and marks follow Head.
std::string NoteName(int key) {
  static const char* const kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                         "F#", "G",  "G#", "A",  "A#", "B"};
  // Key 60 gives "C4" (60 / 12 - 1 = 4) and key 0 gives "C-1".
  return Format("%s%d", kNames[key % 12], key / 12 - 1);
}

bool IsBlackKey(int key) {
  int k = key % 12;
  return k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
}


// The smallest step of the list that cuts the span into at most 14 parts: for 60 s a step of 2
// would give 30 parts, 5 gives 12, so 5 is taken. Spans over 14 hours get a step of whole hours,
// rounded up.
double NiceStep(double span) {
  const double steps[] = {0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600};
  for (double s : steps) {
    if (span / s <= 14) return s;
  }
  return std::ceil(span / 14 / 3600) * 3600;
}

std::string TimeLabel(double seconds, double step) {
  // Minutes and seconds for steps of a minute or more and for times from ten minutes on: 754 s
  // reads "12:34".
  if (step >= 60 || seconds >= 600) {
    int s = static_cast<int>(std::lround(seconds));
    return Format("%d:%02d", s / 60, s % 60);
  }
  return step < 1 ? Format("%.2f s", seconds) : Format("%g s", seconds);
}

}  // namespace

// The range within the song (a range past its end shows its end).
void SetRange(Layout& l, const RollPicture& pic, double end) {
  // The lower limit keeps the plot at least 400 - 56 - 16 = 328 pixels wide.
  l.width = std::clamp(pic.width, 400, 20000);
  l.left = 56;
  l.right = 16;
  l.plotW = l.width - l.left - l.right;
  l.from = std::clamp(pic.from, 0.0, end);
  // A negative end stands for the end of the song.
  l.to = pic.to >= 0 ? std::min(pic.to, end) : end;
  // The range is never left empty: one that starts at the end of a 10 s song shows 10 to 11 s.
  if (l.to <= l.from) l.to = l.from + 1;
}

// The keys that sound anywhere in the range (lo > hi: none), with a little
// room, and the heights that follow from them.
void SetKeys(Layout& l, int lo, int hi) {
  // With no key sounding the rows are set around key 60: 58 to 62 after the margin, then widened
  // below to 48 to 71.
  if (lo > hi) lo = hi = 60;
  lo = std::max(0, lo - 2);
  hi = std::min(127, hi + 2);
  // Grows by a key on each side in turn and stops at exactly 24. At key 0 or 127 only the other
  // side grows; with 128 keys there is always room on one of them, so the loop ends.
  while (hi - lo + 1 < 24) {  // at least two octaves, so that the rows stay readable
    if (lo > 0) --lo;
    if (hi - lo + 1 < 24 && hi < 127) ++hi;
  }
  l.lo = lo;
  l.hi = hi;
  const int keys = hi - lo + 1;
  // 24 keys would get 13.3 pixels each and are held to 12, a panel of 288; all 128 keys get 2.5, a
  // panel of 320.
  l.rowH = std::clamp(320.0 / keys, 2.5, 12.0);
  l.panelH = l.rowH * keys;
  // The 92 pixels hold the title, the two lines of settings and the first panel's label. With 24
  // keys the rest follows as top2 420, axisY 708, legendY 752 and height 806.
  l.top1 = 92;
  l.top2 = l.top1 + l.panelH + 40;
  l.axisY = l.top2 + l.panelH;
  l.legendY = l.axisY + 44;
  l.height = static_cast<int>(std::ceil(l.legendY + 54));
}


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
    // Channels are counted from 0 in the settings and from 1 in the picture, so index 9 is listed
    // as "10".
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

  // Draws one empty panel, frame first and key rows over it. Both panels use the same Layout, so a
  // key has its row at the same height in each.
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
      // A line along the lower edge of each C row marks the octaves.
      if (k % 12 == 0) {
        o += Format(
            "<line x1=\"%.1f\" y1=\"%.2f\" x2=\"%.1f\" y2=\"%.2f\" stroke=\"#bbb\" "
            "stroke-width=\"0.6\"/>\n",
            left, y + l.rowH, left + plotW, y + l.rowH);
      }
      // The names are 10 pixels high, so white keys other than C are named only where a row has
      // that height: up to 32 keys (320 / 32 = 10). With more keys only the Cs are named.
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
  // From 3 to 63 s the step is 5, and the lines run from 1 (0.6 rounded up) to 12 (12.6 rounded
  // down): 5 s to 60 s.
  const int64_t firstLine = static_cast<int64_t>(std::ceil(from / step));
  // The small addition keeps a line that falls right on the end of the range when the division
  // comes out a hair too low.
  const int64_t lastLine = static_cast<int64_t>(std::floor((to + 1e-9) / step));
  // NiceStep allows 14 steps, hence 15 lines at most; the limit of 64 is only a backstop.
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

// The bar's x0 and x1 are already pixels, while its row comes from the key. A very short note is
// still drawn one pixel wide, and half a pixel is left free above and below so that bars in
// neighbouring rows stay apart.
void BarShape(SvgOut& o, const Layout& l, const Bar& b, double top) {
  o += Format(
      "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\" "
      "fill-opacity=\"%.2f\"/>\n",
      b.x0, l.RowY(top, b.key) + 0.5, std::max(1.0, b.x1 - b.x0), std::max(1.0, l.rowH - 1), b.fill,
      b.opacity);
}

// Marks go on the lower panel only, centred on the key's row, with mx already in pixels. The
// radius is 5.4 in a row 12 high but never under 2.5, so in thin rows a mark reaches into its
// neighbours. Legend draws the same four shapes by hand: a change here needs one there.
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
      // A diamond in relative moves: from the top point to the right, the bottom and the left,
      // then closed.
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
      // Red, thicker and a little longer than the early-off line, which is upright too.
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
    // A channel without notes takes no room, so the swatches close up.
    if (!present[c]) continue;
    o += Format("<rect x=\"%.1f\" y=\"%.1f\" width=\"12\" height=\"12\" fill=\"%s\"/>\n", lx,
                legendY - 10, kChannelColours[c]);
    o +=
        Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">%d</text>\n", lx + 15, legendY, c + 1);
    // Two-digit numbers need more room: channel 9 moves on by 32 pixels, channel 10 by 40.
    lx += c + 1 >= 10 ? 40 : 32;
  }
  // One swatch stands for all left-out channels together.
  if (anyLeftOut) {
    o += Format("<rect x=\"%.1f\" y=\"%.1f\" width=\"12\" height=\"12\" fill=\"%s\"/>\n", lx,
                legendY - 10, kLeftOutColour);
    o += Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">%s</text>\n", lx + 15, legendY,
                Say(MsgId::RollLeftOut).c_str());
  }
  double my = legendY + 22;
  lx = l.left;
  // Each mark's shape, then its caption with its count, then the next one
  // this far on.
  auto caption = [&](MsgId id, MarkKind kind, double next) {
    // The kind's value is the index into counts, so the values of MarkKind must stay within 0 to 3
    // and match the order in which the caller counts. The captions appear even when a count is 0.
    o += Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">%s</text>\n", lx + 15, my,
                Say(id, static_cast<long long>(counts[static_cast<int>(kind)])).c_str());
    lx += next;
  };
  auto stroke = [&](const char* colour, const char* width) {
    o += Format(
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
        "stroke-width=\"%s\"/>\n",
        lx + 5, my - 11, lx + 5, my + 2, colour, width);
  };
  o += Format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4.5\" fill=\"none\" stroke=\"#000\"/>\n", lx + 5,
              my - 4);
  caption(MsgId::RollFolded, MarkKind::Fold, 250);
  o += Format("<path d=\"M%.1f %.1fl5 5l-5 5l-5 -5z\" fill=\"none\" stroke=\"#000\"/>\n", lx + 5,
              my - 9);
  caption(MsgId::RollRestrike, MarkKind::Restrike, 190);
  stroke("#000", "1.5");
  caption(MsgId::RollEarlyRelease, MarkKind::EarlyOff, 190);
  stroke("#e00000", "3");
  // The last caption, so there is nothing to move on to.
  caption(MsgId::RollCut, MarkKind::Cut, 0);
  o += "</svg>\n";
}

// The cell of a mark: one of a kind per key and pixel is drawn.
size_t MarkCell(MarkKind kind, int key, double mx, int width) {
  // Numbers the cells by kind, then key, then pixel. At width 1200, kind value 1, key 60 and mx
  // 100.7 give 153728 + 72060 + 100 = 225888. A row has width + 1 cells because mx may equal
  // width. The key must lie in 0 to 127, or the cell falls among those of another kind; a table
  // for all cells needs 4 * 128 * (width + 1) entries.
  return (static_cast<size_t>(kind) & 3) * 128 * (width + 1) +
         static_cast<size_t>(key) * (width + 1) +
         static_cast<size_t>(std::clamp(mx, 0.0, static_cast<double>(width)));
}

}  // namespace quilmo::roll
