#!/usr/bin/python3
"""`quilmo roll`: the SVG parses as XML, holds both rolls, the marks and the
settings, puts the time axis, the keys' rows and every bar where the song
and its tempo map say, and rsvg-convert renders it to a picture that is not
blank."""
import math
import os
import re
import shutil
import struct
import subprocess
import xml.etree.ElementTree as ET
import zlib

import clitest
from clitest import smf, track

SVG = "{http://www.w3.org/2000/svg}"

# Channel 1: a fold at 490 and a note of 5000 ticks cut at the maximum
# length (the strike of key 64 at 4380 finds it due); channel 2: a note
# struck again while sounding (an early release); channel 10: left out.
SONG = smf(track((480, [0x90, 60, 100]), (10, [0x90, 60, 80]), (3890, [0x90, 64, 100]),
                 (420, [0x80, 64, 0]), (200, [0x80, 60, 0]), (0, [0x80, 60, 0]),
                 (0, [0xFF, 0x2F, 0])),
           track((480, [0x91, 48, 90]), (480, [0x91, 48, 90]), (20, [0x81, 48, 0]),
                 (420, [0x81, 48, 0]), (0, [0xFF, 0x2F, 0])),
           track((480, [0x99, 36, 90]), (240, [0x89, 36, 0]), (0, [0xFF, 0x2F, 0])))


def tempo(us):
    return [0xFF, 0x51, 3, us >> 16, (us >> 8) & 0xFF, us & 0xFF]


# Twelve notes of channel 1, key 60 + i struck at tick 100 + 200 i for 80
# ticks, at division 480 under three tempos: 500000 us a quarter from 0,
# 250000 from tick 960, 1000000 from tick 1920; End of Track at 2400.
def _tempo_song():
    events = [(100 + 200 * i, [0x90, 60 + i, 100]) for i in range(12)]
    events += [(180 + 200 * i, [0x80, 60 + i, 0]) for i in range(12)]
    events += [(960, tempo(250000)), (1920, tempo(1000000))]
    events.sort(key=lambda e: e[0])
    timed, last = [(0, tempo(500000))], 0
    for at, e in events:
        timed.append((at - last, e))
        last = at
    return smf(track(*timed, (2400 - last, [0xFF, 0x2F, 0])))


TEMPO_SONG = _tempo_song()
TEMPO_NOTES = [(60 + i, 100 + 200 * i, 180 + 200 * i) for i in range(12)]  # key, on, off


def tempo_seconds(tick):
    """The seconds of a tick of TEMPO_SONG: 0.5 s a quarter (1/960 s a tick)
    up to tick 960, which is 1 s; 0.25 s a quarter (1/1920 s a tick) up to
    tick 1920, which is 1.5 s; then 1 s a quarter (1/480 s a tick). Its End
    of Track at 2400 is 2.5 s."""
    if tick <= 960:
        return tick / 960
    if tick <= 1920:
        return 1 + (tick - 960) / 1920
    return 1.5 + (tick - 1920) / 480


KEY_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def key_of(name):
    """The key of a note name: C4 is 60, C-1 is 0."""
    m = re.fullmatch(r"([A-G]#?)(-?\d+)", name)
    return KEY_NAMES.index(m[1]) + 12 * (int(m[2]) + 1) if m else None


class RollGeometry:
    """The shapes of a roll picture by what they show: the two panels (input
    above), in each the rows of the keys, the note bars and the grid lines,
    and the labels of the time axis."""

    def __init__(self, root):
        def box(e):
            return tuple(float(e.get(a)) for a in ("x", "y", "width", "height"))

        rects = list(root.iter(SVG + "rect"))
        self.boxes = sorted((box(r) for r in rects if r.get("fill") == "#fafafa"),
                            key=lambda b: b[1])
        assert len(self.boxes) == 2, self.boxes
        # Everything below the middle of the gap between the panels is the
        # lower panel's.
        split = (self.boxes[0][1] + self.boxes[0][3] + self.boxes[1][1]) / 2
        def panel(y):
            return 0 if y < split else 1
        self.shades = [[], []]
        self.bars = [[], []]
        for r in rects:
            if r.get("fill") == "#ececec":
                self.shades[panel(float(r.get("y")))].append(box(r))
            elif r.get("fill-opacity"):
                self.bars[panel(float(r.get("y")))].append(box(r))
        self.names = [[], []]
        self.times = []  # (seconds, x) of the axis labels
        for t in root.iter(SVG + "text"):
            x, y = float(t.get("x")), float(t.get("y"))
            if t.get("text-anchor") == "end" and key_of(t.text or "") is not None:
                # Where the middle of the label stands: a third of its size above its baseline.
                self.names[panel(y)].append((key_of(t.text), y - float(t.get("font-size")) / 3))
            elif t.get("text-anchor") == "middle":
                m = re.fullmatch(r"(\d+(?:\.\d+)?) s", t.text or "")
                assert m, t.text
                self.times.append((float(m[1]), x))
        self.grid = [[], []]
        for line in root.iter(SVG + "line"):
            if line.get("stroke") == "#ddd":
                x1, y1, x2, y2 = (float(line.get(a)) for a in ("x1", "y1", "x2", "y2"))
                assert x1 == x2, line.attrib
                self.grid[panel(y1)].append((x1, y1, y2))

    def rows(self, test, p):
        """{key: (top, bottom)} of panel p's rows, checked to be a keyboard:
        rows of one height filling the panel, a key a row from the highest at
        the top, every black key's row shaded and no other, every C named,
        every name in its key's row."""
        x, top, width, height = self.boxes[p]
        heights = {round(s[3], 2) for s in self.shades[p]}
        test.assertEqual(len(heights), 1, self.shades[p])
        h = heights.pop()
        n = round(height / h)
        test.assertAlmostEqual(n * h, height, delta=0.01)
        highest = {key + math.floor((y - top) / h) for key, y in self.names[p]}
        test.assertEqual(len(highest), 1, "the names disagree: %s" % self.names[p])
        highest = highest.pop()
        rows = {highest - i: (top + i * h, top + (i + 1) * h) for i in range(n)}
        for key, y in self.names[p]:
            test.assertIn(key, rows)
            test.assertTrue(rows[key][0] <= y < rows[key][1], (key, y, rows[key]))
        shaded = set()
        for sx, sy, sw, sh in self.shades[p]:
            i = round((sy - top) / h)
            test.assertAlmostEqual(sy, top + i * h, delta=0.01)
            test.assertEqual((sx, sw), (x, width))
            test.assertIn(highest - i, rows, "a shaded row outside the panel")
            shaded.add(highest - i)
        test.assertEqual(shaded, {k for k in rows if KEY_NAMES[k % 12].endswith("#")})
        test.assertLessEqual({k for k in rows if k % 12 == 0}, {k for k, _ in self.names[p]})
        return rows

    def bars_in_row(self, p, row):
        top, bottom = row
        return [b for b in self.bars[p] if top - 0.01 <= b[1] and b[1] + b[3] <= bottom + 0.01]


def read_png(data):
    """Width, height and rows of RGBA pixels of an 8-bit RGBA or RGB PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


class Roll(clitest.ScratchDir):
    def roll(self, *args, lang="C"):
        song = self.write("song.mid", SONG)
        r = self.run_quilmo("roll", song, self.path("roll.svg"), "--yes", *args, lang=lang)
        self.assertEqual(r.returncode, 0, r.stderr)
        return ET.parse(self.path("roll.svg")).getroot()

    def test_both_rolls_marks_and_settings(self):
        root = self.roll("--set", "ChgSet.Dif_tt=40")
        texts = [t.text or "" for t in root.iter(SVG + "text")]
        self.assertIn("Input", texts)
        self.assertIn("Converted", texts)
        self.assertTrue(any("same-event window 40 ms" in t for t in texts), texts)
        self.assertTrue(any("channels left out: 10" in t for t in texts), texts)
        for name in ("C2", "C3", "C4"):
            self.assertIn(name, texts)
        self.assertTrue(any(t.startswith("strike folded") and "(1)" in t for t in texts))
        self.assertTrue(any(t.startswith("early release (1)") for t in texts))
        self.assertTrue(any(t.startswith("cut at the maximum length (1)") for t in texts))
        # The notes: 6 strikes in, 4 notes out (one folded); the drums grey.
        fills = [r.get("fill") for r in root.iter(SVG + "rect") if r.get("fill-opacity")]
        self.assertEqual(len(fills), 6 + 4)
        self.assertEqual(fills.count("#c8c8c8"), 1)
        self.assertEqual(len(list(root.iter(SVG + "circle"))), 1 + 1)  # the fold and its legend
        # Under a Japanese locale the captions and the legend are Japanese
        # (the settings in the dialogs' words); every shape and attribute of
        # the picture stays where it was.
        ja = self.roll("--set", "ChgSet.Dif_tt=40", lang="ja_JP.UTF-8")
        ja_texts = [t.text or "" for t in ja.iter(SVG + "text")]
        for caption in ("入力", "変換後", "時間 (秒)", "チャンネル:", "変換しない"):
            self.assertIn(caption, ja_texts)
        self.assertTrue(any("同一イベント判別時間 40 ms" in t for t in ja_texts), ja_texts)
        self.assertTrue(any("変換しないチャンネル: 10" in t for t in ja_texts), ja_texts)
        self.assertTrue(any(t.startswith("早めのリリース (1)") for t in ja_texts), ja_texts)
        self.assertFalse([t for t in ja_texts if "release" in t or "Input" in t])
        self.assertEqual([(e.tag, e.attrib) for e in root.iter()], [(e.tag, e.attrib) for e in ja.iter()])

    def test_time_range_and_its_errors(self):
        root = self.roll("--from", "4", "--to", "5")
        texts = [t.text or "" for t in root.iter(SVG + "text")]
        self.assertTrue(any("shown 4.00 s to 5.00 s" in t for t in texts), texts)
        # Only the notes of key 60 and 64 sound between 4 s and 5 s.
        bars = [r for r in root.iter(SVG + "rect") if r.get("fill-opacity")]
        self.assertEqual(len(bars), 3 + 2)  # in: both strikes of 60, and 64; out: 60 and 64
        song = self.write("song.mid", SONG)
        for args in (["--from", "5", "--to", "4"], ["--from", "x"], ["--to", "-1"]):
            with self.subTest(args=args):
                r = self.run_quilmo("roll", song, self.path("bad.svg"), *args)
                self.assertEqual(r.returncode, 2)
                self.assertFalse(os.path.exists(self.path("bad.svg")))

    def test_range_is_held_within_the_song(self):
        song = self.write("song.mid", SONG)
        # Far past the end: refused at once, nothing written (it used to count
        # grid lines from 1e16 up in steps that did not move it).
        r = subprocess.run([clitest.QUILMO, "roll", song, self.path("far.svg"), "--from", "1e16"],
                           capture_output=True, stdin=subprocess.DEVNULL, timeout=10)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertFalse(os.path.exists(self.path("far.svg")))
        root = self.roll("--to", "1e300")
        texts = [t.text or "" for t in root.iter(SVG + "text")]
        self.assertTrue(any("shown 0.00 s to 5.2" in t for t in texts), texts)
        # The legend counts the marks of the range: the fold at 0.5 s is not in 4 s to 5 s.
        texts = [t.text or "" for t in self.roll("--from", "4", "--to", "5").iter(SVG + "text")]
        self.assertTrue(any(t.startswith("strike folded into the note (0)") for t in texts), texts)
        self.assertTrue(any(t.startswith("cut at the maximum length (1)") for t in texts), texts)

    def tempo_roll(self, *args):
        song = self.write("tempo.mid", TEMPO_SONG)
        r = self.run_quilmo("roll", song, self.path("tempo.svg"), "--yes", *args)
        self.assertEqual(r.returncode, 0, r.stderr)
        return RollGeometry(ET.parse(self.path("tempo.svg")).getroot())

    def check_geometry(self, g, start, end, notes):
        """The panels span start..end seconds and lie one above the other
        with the same x; the axis is labelled in even steps over the range at
        the x of its times, with a grid line through both panels there; each
        of notes (key, on, off in ticks) is one bar in its key's row in both
        panels, from the x of its start to that of its end, cut at the range;
        and no other bar is drawn."""
        (x, _, width, _), lower = g.boxes
        self.assertEqual((lower[0], lower[2]), (x, width))
        def at(seconds):
            return x + (seconds - start) / (end - start) * width
        times = sorted(g.times)
        step = times[1][0] - times[0][0] if len(times) > 1 else end - start
        if times:
            self.assertTrue(start - 1e-9 <= times[0][0] < start + step, times)
            self.assertTrue(end - step < times[-1][0] <= end + 1e-9, times)
        for i, (seconds, label_x) in enumerate(times):
            self.assertAlmostEqual(seconds, times[0][0] + i * step, places=6)
            self.assertAlmostEqual(label_x, at(seconds), delta=0.01, msg="%g s" % seconds)
            for p in (0, 1):
                box = g.boxes[p]
                self.assertIn((round(label_x, 2), box[1], box[1] + box[3]),
                              [(round(gx, 2), y1, y2) for gx, y1, y2 in g.grid[p]])
        for p in (0, 1):
            rows = g.rows(self, p)
            for key, on, off in notes:
                with self.subTest(panel=p, key=key):
                    bars = g.bars_in_row(p, rows[key])
                    self.assertEqual(len(bars), 1, bars)
                    bx, _, bw, _ = bars[0]
                    self.assertAlmostEqual(bx, at(max(start, tempo_seconds(on))), delta=0.01)
                    self.assertAlmostEqual(bx + bw, at(min(end, tempo_seconds(off))), delta=0.02)
            self.assertEqual(len(g.bars[p]), len(notes))

    def test_time_axis_and_bars_follow_the_tempo_map(self):
        # The whole song: 0 s to its End of Track at 2.5 s. Note 4 (tick 900
        # to 980) spans the first change of tempo: 0.9375 s to 1 + 20 / 1920
        # = 1.0104 s; note 9 (1900 to 1980) the second: 1 + 940 / 1920 =
        # 1.4896 s to 1.5 + 60 / 480 = 1.625 s.
        g = self.tempo_roll()
        self.check_geometry(g, 0, 2.5, TEMPO_NOTES)

    def test_from_and_to_cut_the_roll_where_asked(self):
        # 0.95 s to 1.6 s: note 4 (0.9375 s to 1.0104 s) cut at its start,
        # note 9 (1.4896 s to 1.625 s) at its end, notes 3 (to 0.8125 s) and
        # 10 (from 1.875 s) not drawn.
        g = self.tempo_roll("--from", "0.95", "--to", "1.6")
        self.check_geometry(g, 0.95, 1.6, TEMPO_NOTES[4:10])

    def test_each_key_lies_in_its_row(self):
        # Each note alone in the range of its own length: the keys shown
        # around it differ from note to note.
        for key, on, off in TEMPO_NOTES:
            with self.subTest(key=key):
                start, end = tempo_seconds(on), tempo_seconds(off)
                g = self.tempo_roll("--from", repr(start), "--to", repr(end))
                self.check_geometry(g, start, end, [(key, on, off)])

    def test_notes_narrower_than_a_pixel_are_one_bar(self):
        # 2000 strikes of a tick on one key, two ticks apart, then a long note:
        # 0.05 pixels a strike.
        events = [(0 if i == 0 else 1, [0x90, 60, 100]) if k == 0 else (1, [0x80, 60, 0])
                  for i in range(2000) for k in range(2)]
        events += [(0, [0x90, 72, 100]), (40000, [0x80, 72, 0])]
        song = self.write("dense.mid", smf(track(*events, (0, [0xFF, 0x2F, 0]))))
        r = self.run_quilmo("roll", song, self.path("dense.svg"), "--set", "ChgSet.Dif_tt=0")
        self.assertEqual(r.returncode, 0, r.stderr)
        root = ET.parse(self.path("dense.svg")).getroot()
        bars = [e for e in root.iter(SVG + "rect") if e.get("fill-opacity")]
        self.assertLessEqual(len(bars), 8)
        # The run is drawn over its whole length, about a tenth of the roll.
        self.assertGreater(max(float(b.get("width")) for b in bars if b.get("y") != bars[-1].get("y")), 80)

    def test_too_many_shapes_name_the_range_options(self):
        # 16 channels x 128 keys x 100 notes, each a few pixels wide with gaps:
        # more bars than a picture takes, none narrow enough to merge.
        events = []
        for n in range(100):
            for ch in range(16):
                for key in range(128):
                    events.append((0, [0x90 | ch, key, 100]))
            for ch in range(16):
                for key in range(128):
                    events.append((10 if ch == 0 and key == 0 else 0, [0x80 | ch, key, 0]))
            events[-1] = (0, events[-1][1])
            events.append((10, [0xFF, 0x01, 0]))
        song = self.write("crowded.mid", smf(track(*events, (0, [0xFF, 0x2F, 0]))))
        r = self.run_quilmo("roll", song, self.path("crowded.svg"), lang="C")
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn(b"--from and --to", r.stderr)
        self.assertFalse(os.path.exists(self.path("crowded.svg")))
        r = self.run_quilmo("roll", song, self.path("crowded.svg"), "--to", "0.2", lang="C")
        self.assertEqual(r.returncode, 0, r.stderr)
        ET.parse(self.path("crowded.svg"))

    def test_not_a_song(self):
        bad = self.write("bad.mid", b"RIFF....")
        r = self.run_quilmo("roll", bad, self.path("roll.svg"))
        self.assertEqual(r.returncode, 1)
        self.assertFalse(os.path.exists(self.path("roll.svg")))

    def test_renders_to_a_picture_that_is_not_blank(self):
        self.roll()
        rsvg = shutil.which("rsvg-convert")
        self.assertIsNotNone(rsvg, "rsvg-convert (librsvg2-bin) is needed")
        subprocess.run([rsvg, "-w", "1200", "-o", self.path("roll.png"), self.path("roll.svg")],
                       check=True, timeout=60)
        width, height, rows = read_png(self.read("roll.png"))
        self.assertEqual(width, 1200)
        pixels = [p for row in rows for p in row]
        white = sum(1 for p in pixels if min(p) >= 245)
        self.assertGreater(len(pixels) - white, len(pixels) // 20)
        # Notes of channel 1 (blue) in the upper and in the lower roll.
        def blue(rows_part):
            return sum(1 for row in rows_part for r, g, b in row if b > 150 and b > r + 60)
        self.assertGreater(blue(rows[:height // 2]), 50)
        self.assertGreater(blue(rows[height // 2:]), 50)

    def test_png_written_by_the_tool_itself(self):
        song = self.write("song.mid", SONG)
        r = self.run_quilmo("roll", song, self.path("roll.svg"), "--png", self.path("roll.png"))
        if b"built without PNG output" in r.stderr:
            self.skipTest("this quilmo has no librsvg")
        self.assertEqual(r.returncode, 0, r.stderr)
        width, height, rows = read_png(self.read("roll.png"))
        self.assertEqual(width, 1200)
        dark = sum(1 for row in rows for p in row if max(p) < 100)
        self.assertGreater(dark, 500)  # text, axes and marks drawn
        self.assertFalse(os.path.exists(self.path("roll.png.part")))


if __name__ == "__main__":
    clitest.main()
