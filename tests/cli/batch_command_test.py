#!/usr/bin/python3
"""`quilmo batch`: the window's dropped-file batch over the arguments, one
line per file, and TopName saved so that the next batch goes on counting."""
import os

import clitest
from clitest import SONG


class BatchCommand(clitest.ScratchDir):
    def test_numbering_continues_from_one_batch_to_the_next(self):
        ini = ("; kept as it is\r\n[Tools]\r\nEditor=vi\r\n"
               "[OutSet]\r\nTopName=AB998\r\nSecName=.fem\r\n")
        self.write("quilmo.ini", ini)
        z, x, y = (self.write(n, SONG) for n in ("z.mid", "x.mid", "y.mid"))
        r = self.run_quilmo("batch", z, x, y)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode().splitlines(), [
            f"{x} -> {self.path('AB998x.fem')}: converted",
            f"{y} -> {self.path('AB999y.fem')}: converted",
            f"{z} -> {self.path('AB000z.fem')}: converted",
        ])
        self.assertEqual(self.read("quilmo.ini").decode(), ini.replace("AB998", "AB001"))
        self.assertEqual(self.read("AB998x.fem")[:4], b"MThd")

        r = self.run_quilmo("batch", x)
        self.assertEqual(r.stdout.decode(), f"{x} -> {self.path('AB001x.fem')}: converted\n")
        self.assertIn(b"TopName=AB002\r\n", self.read("quilmo.ini"))

    def test_ini_and_set_choose_the_settings_and_the_file_that_is_written(self):
        ini = self.path("elsewhere.ini")
        song = self.write("in/song.mid", SONG)
        r = self.run_quilmo("batch", song, "--ini", ini, "--set", "OutSet.TopName=ZZ010",
                            "--set", "OutSet.OutDir=out", "--set", "outset.secname=.mid")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode(),
                         f"{song} -> {self.path('in', 'out', 'ZZ010song.mid')}: converted\n")
        with open(ini, "rb") as f:
            self.assertEqual(f.read(), b"[OutSet]\r\nTopName=ZZ011\r\n")  # that key only
        self.assertFalse(os.path.exists(self.path("quilmo.ini")))

    def test_a_failed_file_gives_status_1_and_the_batch_goes_on(self):
        song = self.write("b.mid", SONG)
        missing = self.path("a.mid")
        r = self.run_quilmo("batch", song, missing, "--set", "OutSet.SecName=.fem")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout.decode().splitlines(), [
            f"{missing} -> {self.path('a.fem')}: not converted",
            f"{song} -> {self.path('b.fem')}: converted",
        ])
        self.assertIn(f"入力ファイル\"{missing}\"が開けない!".encode(), r.stderr)
        # Without a TopName there is nothing to carry on: no settings file.
        self.assertFalse(os.path.exists(self.path("quilmo.ini")))

    def test_a_directory_that_cannot_be_made_stops_the_batch(self):
        a = self.write("a.mid", SONG)
        b = self.write("b.mid", SONG)
        r = self.run_quilmo("batch", a, b, "--set", "OutSet.TopName=AB123",
                            "--set", "OutSet.OutDir=x/y")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout.decode().splitlines(), [
            f"{a} -> {self.path('x', 'y', 'AB123a.mid')}: not converted: "
            "output directory could not be created, batch stopped",
            f"{b}: not converted: batch stopped before this file",
        ])
        self.assertIn("ディレクトリ作成失敗！".encode(), r.stderr)
        self.assertIn(b"TopName=AB123\r\n", self.read("quilmo.ini"))

    def test_without_names_every_file_is_refused_as_its_own_output(self):
        a = self.write("a.mid", SONG)
        r = self.run_quilmo("batch", a, a)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout.decode(), f"{a} -> {a}: not converted\n" * 2)
        self.assertEqual(r.stderr.decode().count("入力と出力ファイル名が同じ為 無視します"), 2)
        self.assertEqual(self.read("a.mid"), SONG)

    def test_usage_errors(self):
        for args in (["batch"], ["batch", "a.mid", "--set", "OutSet.Nothing=1"],
                     ["batch", "a.mid", "--set", "TopName"]):
            with self.subTest(args=args):
                self.assertEqual(self.run_quilmo(*args).returncode, 2)


if __name__ == "__main__":
    clitest.main()
