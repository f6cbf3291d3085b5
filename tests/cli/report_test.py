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
