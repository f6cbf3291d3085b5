#!/usr/bin/python3
"""`quilmo convert/batch --report`: the table in English or Japanese, and
the JSON checked against docs/report-schema.json."""
import json
import os
import re
import unicodedata

import jsonschema

import clitest
from clitest import smf, track

SCHEMA_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                           "report-schema.json")

# Channel 1: key 60 struck at 480 and again at 490 (folded), both released;
# a program change and a CC7 of 127, the volume every track starts at
# (dropped). Channel 10, left out: one note.
SONG = smf(track((0, [0xC0, 5]), (0, [0xB0, 7, 127]), (480, [0x90, 60, 100]),
                 (10, [0x90, 60, 80]), (470, [0x80, 60, 0]), (10, [0x80, 60, 0]),
                 (0, [0xFF, 0x2F, 0])),
           track((480, [0x99, 36, 90]), (240, [0x89, 36, 0]), (0, [0xFF, 0x2F, 0])))


EOT = (0, [0xFF, 0x2F, 0])

# A batch of three songs whose report is worked out by hand. Run with
# OutSet.EndTime=100 (the End of Track stands 100 ms after the last event, in
# ticks at the last tempo) and channel 3 left out as well as channel 10.
# Every track starts at volume 127 (Dif_vol), pan centre (factor 256, pan
# weighting on): a velocity is written as v x volume x pan / (loudest x 256),
# truncated.
#
# a.mid, division 480, 120 bpm (1 tick = 1/960 s):
#   track 0, ch 1: key 60 v100 at 240-720, key 62 v40 at 720-960
#   track 1, ch 2: CC7 64 (track volume 64; the loudest stays 127 with track 0
#                  at 127: dropped), CC10 0 (pan factor 192: dropped),
#                  key 64 v100 at 480-960
#   track 2, ch 10 (left out): key 36 v127 at 240-480, End of Track at 1200
#   before: 100, 40, 100 -> count 3, min 40, mean 240 / 3 = 80.0, max 100
#           (the 127 of channel 10 not among them)
#   after:  100 x 127 x 256 / (127 x 256) = 100, 40 likewise; key 64:
#           100 x 64 x 192 / (127 x 256) = 1228800 / 32512 = 37.8 -> 37
#           -> count 3, min 37, mean 177 / 3 = 59.0, max 100
#   length before 1200 ticks = 1.25 s; after 960 + 100 ms (96 ticks: 100 /
#   (500 / 480)) = 1056 ticks = 1.1 s; keys at once 2 (60 with 64, then 64
#   with 62) before and after
A_SONG = smf(track((240, [0x90, 60, 100]), (480, [0x80, 60, 0]), (0, [0x90, 62, 40]),
                   (240, [0x80, 62, 0]), EOT),
             track((0, [0xB1, 7, 64]), (0, [0xB1, 10, 0]), (480, [0x91, 64, 100]),
                   (480, [0x81, 64, 0]), EOT),
             track((240, [0x99, 36, 127]), (240, [0x89, 36, 0]), (720, [0xFF, 0x2F, 0])))
# b.mid, division 500: 500000 us a quarter at 0, 750000 from tick 500
#   track 0, ch 1: key 72 v90 at 250-750, key 74 v127 at 750-1000
#   track 1, ch 3 (left out): key 48 v20 at 0-250
#   before and after: 90, 127 -> count 2, min 90, mean 108.5, max 127
#   length before 1000 ticks = 500 x 0.5 / 500 + 500 x 0.75 / 500 = 1.25 s;
#   after 1000 + 66 ticks (100 ms at 1.5 ms a tick, truncated) = 1066 ticks
#   = 0.5 + 566 x 0.75 / 500 = 1.349 s; one key at a time
B_SONG = smf(track((0, [0xFF, 0x51, 3, 0x07, 0xA1, 0x20]), (250, [0x90, 72, 90]),
                   (250, [0xFF, 0x51, 3, 0x0B, 0x71, 0xB0]), (250, [0x80, 72, 0]),
                   (0, [0x90, 74, 127]), (250, [0x80, 74, 0]), EOT),
             track((0, [0x92, 48, 20]), (250, [0x82, 48, 0]), EOT), division=500)
# c.mid, division 96, 120 bpm: only a channel-10 note (v80 at 96-192), so no
# velocities at all; length before 192 ticks = 1 s, after 0 + 19 ticks (100 /
# (500 / 96) = 19.2) = 19 x 0.5 / 96 = 0.0989583 s
C_SONG = smf(track((96, [0x99, 38, 80]), (96, [0x89, 38, 0]), EOT), division=96)

# What each file's report and the total say: (count, min, mean, max) of the
# velocities before and after (None: no notes), seconds and ticks before and
# after, notes in and kept, keys at once, and the rows of the channel table
# (channel, events, notes in, notes kept, left out).
BATCH_REPORTS = {
    "a.mid": dict(velocity=((3, 40, 80.0, 100), (3, 37, 59.0, 100)), seconds=(1.25, 1.1),
                  ticks=(1200, 1056), notes=(4, 3), keys=(2, 2),
                  channels=[(1, 4, 2, 2, False), (2, 4, 1, 1, False), (10, 2, 1, 0, True)]),
    "b.mid": dict(velocity=((2, 90, 108.5, 127), (2, 90, 108.5, 127)), seconds=(1.25, 1.349),
                  ticks=(1000, 1066), notes=(3, 2), keys=(1, 1),
                  channels=[(1, 4, 2, 2, False), (3, 2, 1, 0, True)]),
    "c.mid": dict(velocity=(None, None), seconds=(1.0, 19 * 0.5 / 96), ticks=(192, 19),
                  notes=(1, 0), keys=(0, 0), channels=[(10, 2, 1, 0, True)]),
    # The sums over the three: before 100 + 40 + 100 + 90 + 127 = 457 over 5
    # = 91.4 (min 40 of a.mid); after 100 + 40 + 37 + 90 + 127 = 394 over 5 =
    # 78.8 (min 37 of a.mid, c.mid having none); seconds 1.25 + 1.25 + 1 = 3.5
    # and 1.1 + 1.349 + 0.0989583 = 2.5479583; keys at once the largest.
    None: dict(velocity=((5, 40, 91.4, 127), (5, 37, 78.8, 127)),
               seconds=(3.5, 1.1 + 1.349 + 19 * 0.5 / 96), ticks=None, notes=(8, 5), keys=(2, 2),
               channels=[(1, 8, 4, 4, False), (2, 4, 1, 1, False), (3, 2, 1, 0, True),
                         (10, 4, 2, 0, True)]),
}


def table_rows(text):
    """The rows of one report table: {label: [values]}, the values split at
    runs of two blanks or more; the channel table's rows under their channel."""
    rows = {}
    for line in text.splitlines():
        cells = re.split(r"\s{2,}", line.strip())
        if len(cells) > 1:
            rows[cells[0]] = cells[1:]
    return rows


def columns(text):
    """Terminal columns of a text: wide characters take two."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


class Report(clitest.ScratchDir):
    @classmethod
    def setUpClass(cls):
        with open(SCHEMA_PATH) as f:
            cls.schema = json.load(f)
        jsonschema.Draft202012Validator.check_schema(cls.schema)

    def validate(self, document):
        jsonschema.Draft202012Validator(self.schema).validate(document)

    def test_json_holds_the_counts_and_follows_the_schema(self):
        song = self.write("song.mid", SONG)
        r = self.run_quilmo("convert", song, self.path("out.fem"), "--report=json")
        self.assertEqual(r.returncode, 0, r.stderr)
        report = json.loads(r.stdout)
        self.validate(report)
        self.assertEqual(report["notes"]["in"], 3)
        self.assertEqual(report["notes"]["kept"], 1)
        self.assertEqual(report["notes"]["folded"], 1)
        self.assertEqual(report["notes"]["releasesDropped"], 1)
        self.assertEqual(report["channels"], [
            {"channel": 1, "events": 6, "notesIn": 2, "notesKept": 1, "leftOut": False},
            {"channel": 10, "events": 2, "notesIn": 1, "notesKept": 0, "leftOut": True},
        ])
        self.assertEqual(report["volume"], {"kept": 0, "dropped": 1})
        self.assertEqual(report["removed"]["program"], 1)
        self.assertEqual(report["removed"]["leftOutChannels"], 2)
        self.assertEqual(report["removed"]["meta"], {"total": 2, "byType": {"2F": 2}})
        self.assertEqual(report["velocity"]["after"],
                         {"count": 1, "min": 120, "mean": 120, "max": 120})
        self.assertEqual(report["length"]["before"], {"ticks": 970, "seconds": 1.01042})
        self.assertEqual(report["settings"]["channelsLeftOut"], [10])
        # The output is the one a conversion without a report writes.
        plain = self.run_quilmo("convert", song, self.path("plain.fem"))
        self.assertEqual(plain.returncode, 0, plain.stderr)
        self.assertEqual(self.read("out.fem"), self.read("plain.fem"))

    def test_report_json_file_and_batch_with_a_total(self):
        a = self.write("a.mid", SONG)
        b = self.write("b.mid", SONG)
        bad = self.write("c.mid", b"not a song")
        r = self.run_quilmo("batch", a, b, bad, "--set", "OutSet.SecName=.fem",
                            "--report-json", self.path("r.json"))
        self.assertEqual(r.returncode, 1)  # c.mid is not converted
        with open(self.path("r.json")) as f:
            report = json.load(f)
        self.validate(report)
        self.assertEqual([f["converted"] for f in report["files"]], [True, True, False])
        self.assertEqual(report["total"]["files"], 3)
        self.assertEqual(report["total"]["converted"], 2)
        self.assertEqual(report["total"]["notes"]["folded"], 2)
        self.assertEqual(report["total"]["channels"][0]["notesIn"], 4)
        self.assertFalse(os.path.exists(self.path("r.json.part")))
        # A single file's report is no batch report, and the other way round.
        with self.assertRaises(jsonschema.ValidationError):
            self.validate(report["files"][0])

    def test_table_in_english_and_japanese(self):
        song = self.write("song.mid", SONG)
        cases = [({"LANG": "C.UTF-8"}, "Conversion report", "re-strikes folded"),
                 ({"LANG": "ja_JP.UTF-8"}, "変換レポート", "同一イベントとしてまとめた打鍵"),
                 ({"LANG": "C", "LC_MESSAGES": "ja_JP.UTF-8"}, "変換レポート", "打鍵"),
                 ({"LANG": "ja_JP.UTF-8", "LC_ALL": "C"}, "Conversion report", "folded")]
        for env, heading, fold_label in cases:
            with self.subTest(env=env):
                r = self.run_quilmo("convert", song, self.path("out.fem"), "--yes", "--report",
                                    env=clitest.environment(**env))
                self.assertEqual(r.returncode, 0, r.stderr)
                text = r.stdout.decode()
                self.assertTrue(text.startswith(heading + ": "), text)
                self.assertRegex(text, re.escape(fold_label) + r"\s+1\n")
                # Every count of the lower sections starts in one column.
                starts = {columns(m.group(1)) for m in
                          re.finditer(r"^(    \S.*?\s+)\d+$", text, re.M)}
                self.assertEqual(len(starts), 1, text)

    def test_a_batch_report_says_what_was_worked_out_by_hand(self):
        paths = [self.write(name, data) for name, data in
                 (("a.mid", A_SONG), ("b.mid", B_SONG), ("c.mid", C_SONG))]
        settings = ["--set", "OutSet.SecName=.fem", "--set", "OutSet.EndTime=100",
                    "--set", "ChgSet.CH03=off", "--yes"]
        r = self.run_quilmo("batch", *paths, *settings, "--report=json")
        self.assertEqual(r.returncode, 0, r.stderr)
        report = json.loads(r.stdout)
        self.validate(report)
        t = self.run_quilmo("batch", *paths, *settings, "--report", lang="C")
        self.assertEqual(t.returncode, 0, t.stderr)
        # Each file's table, then the total's.
        blocks = re.split(r"^(?:Conversion report: .*|Total \(3/3 files\))$", t.stdout.decode(),
                          flags=re.M)
        self.assertEqual(len(blocks), 5, t.stdout.decode())
        self.assertEqual(report["total"]["files"], 3)
        self.assertEqual(report["total"]["converted"], 3)
        documents = [(f["input"], f) for f in report["files"]] + [(None, report["total"])]
        for (name, doc), block in zip(documents, blocks[1:]):
            want = BATCH_REPORTS[os.path.basename(name) if name else None]
            with self.subTest(name or "total"):
                rows = table_rows(block)
                for side, key in enumerate(("before", "after")):
                    velocity = want["velocity"][side]
                    got = doc["velocity"][key]
                    if velocity is None:
                        self.assertEqual(got, {"count": 0, "min": None, "mean": None, "max": None})
                    else:
                        self.assertEqual((got["count"], got["min"], got["mean"], got["max"]),
                                         velocity)
                    seconds = doc["length"][key]["seconds"]
                    self.assertEqual(seconds, float("%.6g" % want["seconds"][side]))
                    if want["ticks"]:
                        self.assertEqual(doc["length"][key]["ticks"], want["ticks"][side])
                    else:
                        self.assertNotIn("ticks", doc["length"][key])
                self.assertEqual((doc["notes"]["in"], doc["notes"]["kept"]), want["notes"])
                self.assertEqual((doc["keysAtOnce"]["before"], doc["keysAtOnce"]["after"]),
                                 want["keys"])
                self.assertEqual([(c["channel"], c["events"], c["notesIn"], c["notesKept"],
                                   c["leftOut"]) for c in doc["channels"]], want["channels"])
                # The table says the same.
                self.assertEqual(rows["velocity min/mean/max"],
                                 ["%d / %.1f / %d" % v[1:] if v else "-"
                                  for v in want["velocity"]])
                self.assertEqual(rows["length (seconds)"],
                                 ["%.3f" % s for s in want["seconds"]])
                self.assertEqual(rows.get("length (ticks)"),
                                 ["%d" % n for n in want["ticks"]] if want["ticks"] else None)
                self.assertEqual(rows["notes"], ["%d" % n for n in want["notes"]])
                self.assertEqual(rows["most keys at once"], ["%d" % n for n in want["keys"]])
                for channel, events, notes_in, kept, left_out in want["channels"]:
                    self.assertEqual(rows[str(channel)],
                                     [str(events), str(notes_in),
                                      "- (left out)" if left_out else str(kept)])

    def test_batch_table_has_each_file_and_the_total(self):
        a = self.write("a.mid", SONG)
        r = self.run_quilmo("batch", a, a, "--set", "OutSet.SecName=.fem", "--yes", "--report",
                            lang="C")
        self.assertEqual(r.returncode, 0, r.stderr)
        text = r.stdout.decode()
        self.assertEqual(text.count("Conversion report: "), 2)
        self.assertIn("Total (2/2 files)", text)
        self.assertRegex(text.split("Total")[1], r"re-strikes folded\s+2\n")

    def test_bad_report_options(self):
        song = self.write("song.mid", SONG)
        for args in (["--report=xml"], ["--report-json"], ["--report-json="]):
            with self.subTest(args=args):
                r = self.run_quilmo("convert", song, self.path("out.fem"), *args)
                self.assertEqual(r.returncode, 2)
                self.assertFalse(os.path.exists(self.path("out.fem")))

    def test_unwritable_report_file_fails(self):
        song = self.write("song.mid", SONG)
        r = self.run_quilmo("convert", song, self.path("out.fem"),
                            "--report-json", self.path("no", "such", "dir.json"), lang="C")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode(), f"quilmo: {self.path('no', 'such', 'dir.json')}: "
                                            "cannot create the output file: No such file or directory\n")


if __name__ == "__main__":
    clitest.main()
