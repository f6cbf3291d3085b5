#!/usr/bin/python3
"""`quilmo roll`: the SVG parses as XML, holds both rolls, the marks and the
settings, and rsvg-convert renders it to a picture that is not blank."""
import os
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
    def roll(self, *args):
        song = self.write("song.mid", SONG)
        r = self.run_quilmo("roll", song, self.path("roll.svg"), "--yes", *args)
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
