#!/usr/bin/python3
"""`quilmo dump`: a readable listing of a Standard MIDI File, and on a
damaged file the place where the damage starts, never a crash."""
import random

import clitest
from clitest import smf, track

HEAD = "      tick     delta  status  event"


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

    def test_damage_is_reported_where_it_starts(self):
        good = track((0, [0x90, 60, 100]), (0, [0xFF, 0x2F, 0]))
        cases = [
            ("empty file", b"", "not a Standard MIDI File: the file is empty"),
            ("not MThd", b"RIFF\0\0\0\4WAVE", "not a Standard MIDI File: it begins with "
                                              "52 49 46 46 00 00 00 04 ..."),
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
        converted = self.run_quilmo("convert", "-", "-", input=every).stdout
        # Running status wherever it can stand is what csvmidi writes; a file
        # with every status byte written (quilmo's own output) comes back with -x.
        for name, data, flags in (("every event", every, []), ("converted", converted, ["-x"])):
            with self.subTest(name):
                path = self.write("f.mid", data)
                r = self.run_quilmo("dump", "--csv", path)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(r.stdout, subprocess.run(["midicsv", path], capture_output=True,
                                                          check=True).stdout)
                back = subprocess.run(["csvmidi", *flags], input=r.stdout, capture_output=True)
                self.assertEqual((back.returncode, back.stderr), (0, b""))
                self.assertEqual(back.stdout, data)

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
