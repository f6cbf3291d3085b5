#!/usr/bin/python3
"""`quilmo dump`: a readable listing of a Standard MIDI File, and on a
damaged file the place where the damage starts, never a crash."""
import json
import random
import re

import clitest
from clitest import smf, track

HEAD = "      tick     delta  status  event"

EOT = (0, [0xFF, 0x2F, 0])
ON = (0, [0x90, 0x3C, 0x64])  # at offset 22: delta 00, then 90 3C 64
NOTE_ON = "         0         0  90      note on          ch  1  key  60  velocity 100"
NO_STATUS = "data byte 3E with no status in force"

# Damaged songs: what the listing shows of their tracks (without the file's
# header line, blank lines and the column heads), the records of --csv
# between Header and End_of_file, and where the damage is. A meta or system
# exclusive event ends running status: the data bytes after one are no event
# under the status before it; only a new status byte starts it again.
DAMAGED = [
    # 26: delta 0A, 27: FF 01 01 41, 31: delta 05, 32: 3E 40
    ("data bytes after a meta event", smf(track(ON, (10, [0xFF, 0x01, 1, 0x41]),
                                                (5, [0x3E, 0x40]), EOT)),
     ["MTrk 0: 16 bytes at offset 22", NOTE_ON,
      '        10        10  FF      text             "A"',
      "  damaged at offset 32 (0x20): " + NO_STATUS],
     ["1, 0, Note_on_c, 0, 60, 100", '1, 10, Text_t, "A"'], [(32, NO_STATUS)]),
    # 26: delta 00, 27: F0 02 7E F7, 31: delta 00, 32: 3E 40
    ("data bytes after a system exclusive", smf(track(ON, (0, [0xF0, 2, 0x7E, 0xF7]),
                                                      (0, [0x3E, 0x40]), EOT)),
     ["MTrk 0: 16 bytes at offset 22", NOTE_ON,
      "         0         0  F0      sysex            2 bytes: 7E F7",
      "  damaged at offset 32 (0x20): " + NO_STATUS],
     ["1, 0, Note_on_c, 0, 60, 100", "1, 0, System_exclusive, 2, 126, 247"],
     [(32, NO_STATUS)]),
    # 27: F7 01 7E, 30: delta 00, 31: 3E 40
    ("data bytes after an escaped packet", smf(track(ON, (0, [0xF7, 1, 0x7E]), (0, [0x3E, 0x40]),
                                                     EOT)),
     ["MTrk 0: 15 bytes at offset 22", NOTE_ON,
      "         0         0  F7      sysex escape     1 bytes: 7E",
      "  damaged at offset 31 (0x1F): " + NO_STATUS],
     ["1, 0, Note_on_c, 0, 60, 100", "1, 0, System_exclusive_packet, 1, 126"],
     [(31, NO_STATUS)]),
    ("a new status byte after each starts running status again",
     smf(track(ON, (0, [0xFF, 0x01, 0]), (0, [0x80, 0x3C, 0]), (0, [0x3E, 0]),
               (0, [0xF0, 1, 0xF7]), (0, [0x90, 0x40, 0x50]), (0, [0x41, 0x50]), EOT)),
     ["MTrk 0: 30 bytes at offset 22", NOTE_ON,
      '         0         0  FF      text             ""',
      "         0         0  80      note off         ch  1  key  60  velocity   0",
      "         0         0  (80)    note off         ch  1  key  62  velocity   0",
      "         0         0  F0      sysex            1 bytes: F7",
      "         0         0  90      note on          ch  1  key  64  velocity  80",
      "         0         0  (90)    note on          ch  1  key  65  velocity  80",
      "         0         0  FF      end of track"],
     ["1, 0, Note_on_c, 0, 60, 100", '1, 0, Text_t, ""', "1, 0, Note_off_c, 0, 60, 0",
      "1, 0, Note_off_c, 0, 62, 0", "1, 0, System_exclusive, 1, 247",
      "1, 0, Note_on_c, 0, 64, 80", "1, 0, Note_on_c, 0, 65, 80", "1, 0, End_track"], []),
    # 27: FF 01 03, then 41 42 and the track's end at 32, a byte short; the
    # next chunk at 32 is read as ever.
    ("a meta length past its track's end", smf(track(ON, (10, [0xFF, 0x01, 3, 0x41, 0x42])),
                                               track((0, [0xC0, 1]), EOT)),
     ["MTrk 0: 10 bytes at offset 22", NOTE_ON,
      "  damaged at offset 27 (0x1B): meta event of 3 bytes, 2 left in the track",
      "MTrk 1: 7 bytes at offset 40",
      "         0         0  C0      program change   ch  1  program   1",
      "         0         0  FF      end of track"],
     ["1, 0, Note_on_c, 0, 60, 100", "2, 0, Start_track", "2, 0, Program_c, 0, 1",
      "2, 0, End_track"],
     [(27, "meta event of 3 bytes, 2 left in the track")]),
    ("a system exclusive length past its track's end", smf(track(ON, (0, [0xF0, 5, 1, 2]))),
     ["MTrk 0: 9 bytes at offset 22", NOTE_ON,
      "  damaged at offset 27 (0x1B): system exclusive of 5 bytes, 2 left in the track"],
     ["1, 0, Note_on_c, 0, 60, 100"],
     [(27, "system exclusive of 5 bytes, 2 left in the track")]),
    # The length's first byte 81 at 29 says another follows; the track ends.
    ("a meta length cut off", smf(track(ON, (0, [0xFF, 0x01, 0x81]))),
     ["MTrk 0: 8 bytes at offset 22", NOTE_ON,
      "  damaged at offset 29 (0x1D): the track ends inside the meta event length"],
     ["1, 0, Note_on_c, 0, 60, 100"], [(29, "the track ends inside the meta event length")]),
    ("a delta cut off", smf(b"\x00\x90\x3C\x64\x81"),
     ["MTrk 0: 5 bytes at offset 22", NOTE_ON,
      "  damaged at offset 26 (0x1A): the track ends inside the delta time"],
     ["1, 0, Note_on_c, 0, 60, 100"], [(26, "the track ends inside the delta time")]),
    ("a meta event without its type", smf(track(ON, (0, [0xFF]))),
     ["MTrk 0: 6 bytes at offset 22", NOTE_ON,
      "  damaged at offset 27 (0x1B): the track ends inside a meta event"],
     ["1, 0, Note_on_c, 0, 60, 100"], [(27, "the track ends inside a meta event")]),
    # Track 1's chunk at 26 claims 12 bytes from 34; the file ends 11 bytes on,
    # after FF 2F of its End of Track (43, 44). What it holds is listed.
    ("a track chunk longer than the file",
     smf(track(EOT), track(ON, (96, [0x80, 0x3C, 0]), EOT))[:-1],
     ["MTrk 0: 4 bytes at offset 22", "         0         0  FF      end of track",
      "MTrk 1: 12 bytes at offset 34",
      "  damaged at offset 26 (0x1A): the chunk claims 12 bytes, the file holds 11 more",
      NOTE_ON, "        96        96  80      note off         ch  1  key  60  velocity   0",
      "  damaged at offset 45 (0x2D): the track ends inside the meta event length"],
     ["1, 0, End_track", "2, 0, Start_track", "2, 0, Note_on_c, 0, 60, 100",
      "2, 96, Note_off_c, 0, 60, 0"],
     [(26, "the chunk claims 12 bytes, the file holds 11 more"),
      (45, "the track ends inside the meta event length")]),
]


class DumpCommand(clitest.ScratchDir):
    def dump(self, data):
        r = self.run_quilmo("dump", self.write("f.mid", data), lang="C")
        self.assertGreaterEqual(r.returncode, 0, "killed by a signal")
        return r.returncode, r.stdout.decode().splitlines()

    def test_a_whole_file_is_listed_event_by_event(self):
        song = smf(track((0, [0xFF, 0x03, 4, *b"Lead"]),
                         (0, [0xFF, 0x51, 3, 0x07, 0xA1, 0x20]),
                         (0, [0xF0, 3, 0x7E, 0x7F, 0xF7]),
                         (0, [0xC9, 5]),
                         (0, [0x99, 36, 100]), (240, [36, 0]),
                         (0x4000, [0xE0, 0x00, 0x40]),
                         (0, [0xB0, 64, 127]),
                         (0, [0xFF, 0x58, 4, 6, 3, 24, 8]),
                         (0, [0xFF, 0x59, 2, 0xFD, 1]),
                         (0, [0xFF, 0x2F, 0])), division=96)
        code, lines = self.dump(song)
        self.assertEqual(code, 0)
        self.assertEqual(lines, [
            "MThd: length 6, format 1, 1 track, division 96 (96 ticks per quarter note)",
            "",
            "MTrk 0: 60 bytes at offset 22",
            HEAD,
            "         0         0  FF      track name       \"Lead\"",
            "         0         0  FF      tempo            500000 us per quarter note (120.00 bpm)",
            "         0         0  F0      sysex            3 bytes: 7E 7F F7",
            "         0         0  C9      program change   ch 10  program   5",
            "         0         0  99      note on          ch 10  key  36  velocity 100",
            "       240       240  (99)    note on          ch 10  key  36  velocity   0",
            "     16624     16384  E0      pitch bend       ch  1  value 0",
            "     16624         0  B0      controller       ch  1  number  64  value 127",
            "     16624         0  FF      time signature   6/8, 24 clocks per click, 8 32nds per quarter",
            "     16624         0  FF      key signature    -3 flats, minor",
            "     16624         0  FF      end of track",
        ])

    def test_a_file_that_is_no_song_is_said_on_stderr_with_its_name(self):
        cases = [
            (b"", "not a Standard MIDI File: the file is empty",
             "MIDI ファイルではありません: 空のファイル"),
            (b"hello there", "not a Standard MIDI File: it begins with 68 65 6C 6C 6F 20 74 68 ...",
             "MIDI ファイルではありません: 先頭が 68 65 6C 6C 6F 20 74 68 ..."),
        ]
        path = self.path("notes.txt")
        for data, english, japanese in cases:
            self.write("notes.txt", data)
            for style in ([], ["--csv"], ["--json"]):
                for lang, what in (("C", english), ("ja_JP.UTF-8", japanese)):
                    with self.subTest(data=data, style=style, lang=lang):
                        r = self.run_quilmo("dump", *style, path, lang=lang)
                        self.assertEqual((r.returncode, r.stderr.decode()),
                                         (1, f"quilmo: {path}: {what}\n"))
                        if style != ["--json"]:
                            self.assertEqual(r.stdout, b"")
        r = self.run_quilmo("dump", "-", input=b"", lang="C")
        self.assertEqual(r.stderr, b"quilmo: standard input: not a Standard MIDI File: "
                                   b"the file is empty\n")

    def test_damage_is_reported_where_it_starts(self):
        good = track((0, [0x90, 60, 100]), (0, [0xFF, 0x2F, 0]))
        cases = [
            ("header cut short", b"MThd\0\0\0\6\0\1",
             "  damaged at offset 8 (0x8): the file ends inside the header"),
            ("chunk longer than the file", smf(good)[:-2],
             "  damaged at offset 14 (0xE): the chunk claims 8 bytes, the file holds 6 more"),
            ("event cut short", smf(track((0, [0x90, 60]))),
             "  damaged at offset 23 (0x17): the track ends inside a 90 event"),
            ("delta of five bytes", smf(b"\x81\x81\x81\x81\x01\x90\x3C\x40"),
             "  damaged at offset 22 (0x16): the delta time runs over more than four bytes"),
            ("data byte without status", smf(track((0, [0x3C, 0x40]))),
             "  damaged at offset 23 (0x17): data byte 3C with no status in force"),
            ("status byte among the data", smf(track((0, [0x90, 0x3C, 0x90]))),
             "  damaged at offset 25 (0x19): byte 90 where a data byte belongs"),
            ("meta longer than its track", smf(track((0, [0xFF, 0x51, 9, 1, 2]))),
             "  damaged at offset 23 (0x17): meta event of 9 bytes, 2 left in the track"),
            ("sysex length cut short", smf(track((0, [0xF0, 0x81]))),
             "  damaged at offset 24 (0x18): the track ends inside the system exclusive length"),
            ("status not allowed in a file", smf(track((0, [0xF8]))),
             "  damaged at offset 23 (0x17): status F8 cannot stand in a file"),
            ("no end of track", smf(track((0, [0x90, 60, 100]))),
             "  damaged at offset 26 (0x1A): the track has no end of track"),
            ("stray bytes behind the tracks", smf(good) + b"MTr",
             "  damaged at offset 30 (0x1E): 3 bytes at the end of the file, too few for a chunk"),
        ]
        for name, data, line in cases:
            with self.subTest(name):
                code, lines = self.dump(data)
                self.assertEqual(code, 1)
                self.assertIn(line, lines)

    def test_running_status_and_cut_lengths_in_the_listing_csv_and_json(self):
        for name, data, listing, records, damage in DAMAGED:
            with self.subTest(name):
                path = self.write("d.mid", data)
                status = 1 if damage else 0
                said = "".join("quilmo: damaged at offset %d (0x%X): %s\n" % (o, o, what)
                               for o, what in damage)
                r = self.run_quilmo("dump", path, lang="C")
                self.assertEqual((r.returncode, r.stderr), (status, b""))
                lines = r.stdout.decode().splitlines()
                self.assertEqual([l for l in lines[1:] if l and l != HEAD], listing)
                r = self.run_quilmo("dump", "--csv", path, lang="C")
                self.assertEqual((r.returncode, r.stderr.decode()), (status, said))
                lines = r.stdout.decode().splitlines()
                self.assertEqual(lines[:2], ["0, 0, Header, 1, %d, 480" % data[11],
                                             "1, 0, Start_track"])
                self.assertEqual(lines[2:], records + ["0, 0, End_of_file"])
                r = self.run_quilmo("dump", "--json", path, lang="C")
                self.assertEqual((r.returncode, r.stderr), (status, b""))
                doc = json.loads(r.stdout)
                self.assertEqual(doc["damage"], [{"offset": o, "what": what} for o, what in damage])
                self.assertEqual(doc["whole"], not damage)
                # The events of each chunk, as the listing shows them.
                chunks = []
                for line in listing:
                    if line.startswith("MTrk "):
                        chunks.append([])
                    m = re.match(r" +(\d+) +(\d+)  (\(?)([0-9A-F]{2})\)? ", line)
                    if m:
                        chunks[-1].append((int(m[1]), int(m[2]), int(m[4], 16), m[3] == "("))
                self.assertEqual([[(e["tick"], e["delta"], e["status"], e["running"])
                                   for e in c["events"]] for c in doc["chunks"]], chunks)

    def test_other_chunks_are_skipped_and_the_track_count_checked(self):
        good = track((0, [0xFF, 0x2F, 0]))
        data = smf(good)[:14] + b"XFIH\0\0\0\2ab" + smf(good)[14:]
        code, lines = self.dump(data)
        self.assertEqual(code, 0)
        self.assertIn("chunk \"XFIH\": 2 bytes at offset 22, not a track, skipped", lines)
        self.assertIn("MTrk 0: 4 bytes at offset 32", lines)
        code, lines = self.dump(smf(good, good)[:14] + smf(good)[14:])
        self.assertEqual(code, 1)
        self.assertIn("the header announces 2 tracks, the file holds 1", lines)

    def test_every_cut_and_random_damage_ends_with_a_status(self):
        song = smf(track((0, [0xFF, 0x51, 3, 7, 0xA1, 0x20]), (0, [0xF0, 2, 1, 0xF7]),
                         (0, [0x90, 60, 100]), (96, [60, 0]), (0, [0xFF, 0x2F, 0])),
                   track((0, [0xC0, 1]), (200000, [0xE0, 1, 2]), (0, [0xFF, 0x2F, 0])))
        rng = random.Random(932)
        samples = [song[:n] for n in range(len(song))]
        for _ in range(40):
            b = bytearray(song)
            for _ in range(3):
                b[rng.randrange(len(b))] = rng.randrange(256)
            samples.append(bytes(b))
        for data in samples:
            code, _ = self.dump(data)
            self.assertIn(code, (0, 1), data.hex())

    def test_texts_are_shown_as_text(self):
        name = "ピアノ".encode("cp932")
        song = smf(track((0, [0xFF, 0x03, len(name), *name]),
                         (0, [0xFF, 0x01, 4, 0x83, 0x73, 0x83, 0x20]),  # a lead byte, no trail
                         (0, [0xFF, 0x05, 3, 0xB1, 0xB2, 0x0A]),        # half-width kana, LF
                         (0, [0xFF, 0x2F, 0])))
        code, lines = self.dump(song)
        self.assertEqual(code, 0)
        self.assertIn('         0         0  FF      track name       "ピアノ"', lines)
        self.assertIn('         0         0  FF      text             "ピ\\x83 "', lines)
        self.assertIn('         0         0  FF      lyric            "ｱｲ\\x0A"', lines)

    def test_csv_is_what_midicsv_writes_and_csvmidi_rebuilds_the_file(self):
        import shutil
        import subprocess
        if not shutil.which("midicsv"):
            self.skipTest("midicsv is not installed")
        name = "ピアノ".encode("cp932")
        every = smf(track(
            (0, [0xFF, 0x03, len(name), *name]), (0, [0xFF, 0x01, 5, *b'a"b\\\x01']),
            (0, [0xFF, 0x02, 3, 0xA9, 0x81, 0x40]), (0, [0xFF, 0x51, 3, 7, 0xA1, 0x20]),
            (0, [0xFF, 0x58, 4, 6, 3, 24, 8]), (0, [0xFF, 0x59, 2, 0xFD, 1]),
            (0, [0xFF, 0x54, 5, 0x61, 2, 3, 4, 5]), (0, [0xFF, 0x00, 2, 0, 7]),
            (0, [0xFF, 0x20, 1, 3]), (0, [0xFF, 0x21, 1, 1]), (0, [0xFF, 0x7F, 3, 1, 2, 3]),
            (0, [0xFF, 0x60, 2, 9, 9]), (0, [0xFF, 0x08, 2, 65, 66]),
            (0, [0xF0, 3, 0x7E, 0x7F, 0xF7]), (0, [0xF7, 2, 1, 2]), (0, [0xC9, 5]),
            (0, [0x99, 36, 100]), (240, [36, 0]), (0, [0xE0, 0, 0x40]), (0, [0xB0, 64, 127]),
            (5, [0xA0, 60, 3]), (5, [0xD2, 9]), (10, [0x81, 60, 64]), (0, [0xFF, 0x2F, 0])),
            track((0, [0x90, 60, 100]), (480, [0x80, 60, 0]), (0, [0xFF, 0x2F, 0])), division=96)
        chord = smf(track((0, [0x90, 60, 100]), (0, [0x90, 64, 100]), (480, [0x80, 60, 0]),
                          (0, [0x80, 64, 0]), (0, [0xFF, 0x2F, 0])))
        converted = self.run_quilmo("convert", "-", "-", input=chord).stdout
        self.assertNotEqual(subprocess.run(["csvmidi"], input=subprocess.run(
            ["midicsv", "-", "-"], input=converted, capture_output=True).stdout,
            capture_output=True).stdout, converted)
        # Running status wherever it can stand is what csvmidi writes; a file
        # with every status byte written (quilmo's own output) comes back with -x.
        # The latter is said, in one line.
        path = self.path("f.mid")
        needs_x = (f"quilmo: {path}: csvmidi -x rebuilds this file from the listing (it writes "
                   "every status byte), csvmidi alone would not\n")
        for name, data, flags, said in (("every event", every, [], ""),
                                        ("converted", converted, ["-x"], needs_x)):
            with self.subTest(name):
                path = self.write("f.mid", data)
                r = self.run_quilmo("dump", "--csv", path, lang="C")
                self.assertEqual((r.returncode, r.stderr.decode()), (0, said))
                self.assertEqual(r.stdout, subprocess.run(["midicsv", path], capture_output=True,
                                                          check=True).stdout)
                back = subprocess.run(["csvmidi", *flags], input=r.stdout, capture_output=True)
                self.assertEqual((back.returncode, back.stderr), (0, b""))
                self.assertEqual(back.stdout, data)
        r = self.run_quilmo("dump", "--csv", path)
        self.assertEqual(r.stderr.decode(), f"quilmo: {path}: この一覧から元のファイルを作るのは "
                         "csvmidi -x です (すべてのステータスバイトを書いたファイルのため)\n")
        self.assertEqual(self.run_quilmo("dump", "--csv", path, "-q").stderr, b"")

    def test_csv_rebuilds_the_file_or_says_why_not(self):
        import shutil
        import subprocess
        if not shutil.which("csvmidi"):
            self.skipTest("csvmidi is not installed")
        eot = (0, [0xFF, 0x2F, 0])
        # Meta events midicsv's own records cannot hold are kept by their bytes.
        kept = [
            ("key of -128", smf(track((0, [0xFF, 0x59, 2, 0x80, 0x00]), eot))),
            ("key of 8", smf(track((0, [0xFF, 0x59, 2, 8, 1]), eot))),
            ("key mode 5", smf(track((0, [0xFF, 0x59, 2, 2, 5]), eot))),
        ]
        for name, data in kept:
            with self.subTest(name):
                r = self.run_quilmo("dump", "--csv", self.write("k.mid", data))
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                back = subprocess.run(["csvmidi"], input=r.stdout, capture_output=True)
                self.assertEqual((back.returncode, back.stdout), (0, data), back.stderr)
        # What no record holds is said, and the listing is no whole file.
        note = (0, [0x90, 60, 100])
        said = [
            ("end of track with data", smf(track(note, (0, [0xFF, 0x2F, 2, 1, 2]))), 27),
            ("bytes after the end of track", smf(track(note, eot, (0, [0x90, 1, 1]))), 30),
            ("delta in two bytes", smf(b"\x00\x90\x3c\x64\x80\x00\xff\x2f\x00"), 26),
            ("header of 8 bytes", b"MThd\x00\x00\x00\x08\x00\x00\x00\x01\x00\x60\x00\x00"
             + smf(track(eot))[14:], 4),
            ("format 7", smf(track(eot), fmt=7), 8),
            ("chunk that is no track", smf(track(eot)) + b"XFIR\x00\x00\x00\x00", 26),
            ("running status here and not there",
             smf(track(note, (0, [60, 0]), (0, [0x90, 62, 1]), (0, [0x90, 62, 0]), eot)), 0),
        ]
        for name, data, offset in said:
            with self.subTest(name):
                r = self.run_quilmo("dump", "--csv", self.write("s.mid", data), lang="C")
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(b"csvmidi would not rebuild this file from the listing: offset %d "
                              % offset, r.stderr)

    def test_csv_of_random_songs_rebuilds_them(self):
        import random
        import shutil
        import subprocess
        if not shutil.which("csvmidi"):
            self.skipTest("csvmidi is not installed")
        rng = random.Random(15)
        metas = [[0xFF, 0x59, 2], [0xFF, 0x51, 3], [0xFF, 0x58, 4], [0xFF, 0x01, 3],
                 [0xFF, 0x2F, 1], [0xFF, 0x54, 5], [0xFF, 0x7F, 2], [0xFF, 0x00, 2]]
        rebuilt = 0
        for case in range(150):
            events = []
            for _ in range(rng.randrange(1, 12)):
                kind = rng.random()
                if kind < 0.6:
                    status = rng.choice([0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0]) | rng.randrange(16)
                    n = 1 if status & 0xE0 == 0xC0 else 2
                    events.append((rng.randrange(300), [status] + [rng.randrange(128) for _ in range(n)]))
                elif kind < 0.9:
                    head = rng.choice(metas)
                    events.append((rng.randrange(300), head + [rng.randrange(256) for _ in range(head[2])]))
                else:
                    events.append((0, [0xF0, 2, rng.randrange(128), 0xF7]))
            body = bytearray(track(*events, (0, [0xFF, 0x2F, 0])))
            if rng.random() < 0.5:  # running status wherever it can stand
                body = bytearray(track(*[(d, e[1:]) if i and events[i - 1][1][0] == e[0] < 0xF0
                                         else (d, e) for i, (d, e) in enumerate(events)],
                                       (0, [0xFF, 0x2F, 0])))
            for _ in range(rng.randrange(3)):  # and a few bytes changed
                body[rng.randrange(len(body))] = rng.randrange(256)
            data = smf(bytes(body), fmt=rng.randrange(3))
            with self.subTest(case=case):
                r = self.run_quilmo("dump", "--csv", self.write("r.mid", data), lang="C")
                if r.returncode != 0:
                    continue
                # A listing called whole comes back byte for byte, in one of the two modes.
                backs = [subprocess.run(["csvmidi", *flags], input=r.stdout, capture_output=True)
                         for flags in ([], ["-x"])]
                self.assertIn(data, [b.stdout for b in backs if b.returncode == 0], r.stdout)
                rebuilt += 1
        self.assertGreater(rebuilt, 50)

    def test_json_holds_every_event(self):
        import json
        song = smf(track((0, [0xFF, 0x03, 4, *b"Lead"]), (0, [0x90, 60, 100]), (96, [60, 0]),
                         (0, [0xFF, 0x2F, 0])))
        r = self.run_quilmo("dump", "--json", self.write("f.mid", song))
        self.assertEqual(r.returncode, 0)
        doc = json.loads(r.stdout)
        self.assertEqual((doc["format"], doc["tracks"], doc["division"], doc["whole"]),
                         (1, 1, 480, True))
        events = doc["chunks"][0]["events"]
        self.assertEqual(events[0]["text"], "Lead")
        self.assertEqual(events[2], {"tick": 96, "delta": 96, "status": 0x90, "running": True,
                                     "kind": "note_on", "channel": 1, "data": [60, 0]})
        r = self.run_quilmo("dump", "--json", self.write("g.mid", smf(track((0, [0x90, 60])))))
        doc = json.loads(r.stdout)
        self.assertEqual(r.returncode, 1)
        self.assertFalse(doc["whole"])
        self.assertEqual(doc["damage"][0]["offset"], 23)
        # Damage in many tracks: the list is written whole, however long.
        many = smf(*[track((0, [0x90, 60])) for _ in range(40)])
        r = self.run_quilmo("dump", "--json", self.write("h.mid", many))
        self.assertEqual(len(json.loads(r.stdout)["damage"]), 40)

    def test_a_missing_file_and_usage(self):
        r = self.run_quilmo("dump", self.path("none.mid"), lang="C")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode(), f"quilmo: {self.path('none.mid')}: cannot open the "
                                            "input file: No such file or directory\n")
        self.assertEqual(self.run_quilmo("dump").returncode, 2)


if __name__ == "__main__":
    clitest.main()
