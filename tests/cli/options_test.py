#!/usr/bin/python3
"""Where options stand on the line: every option takes one value (--set and
--channels repeated for more), before, between or after the operands, and
"--" ends the options, so that an operand may begin with "-". Each command
is run with the same options in every order, each run in a folder of its
own, and what it made (the files' bytes, standard output) must be the same
for each order, and not what the run makes without the options."""
import os
import subprocess
import tempfile

import clitest

SONG = clitest.song(notes=6)
OTHER = clitest.song(notes=3, key=40)


class OptionOrders(clitest.ScratchDir):
    def outcome(self, name, args, files):
        """quilmo run with args in a fresh folder name holding files (name ->
        bytes): the status, standard output, and every file there afterwards
        with its bytes, the inputs left out."""
        folder = tempfile.mkdtemp(prefix=name + "-", dir=self.dir)
        for f, data in files.items():
            clitest.write(os.path.join(folder, f), data)
        r = subprocess.run([clitest.QUILMO, *args], stdin=subprocess.DEVNULL,
                           env=clitest.english_env(), capture_output=True, cwd=folder,
                           timeout=120)
        made = {}
        for root, _, names in os.walk(folder):
            for n in names:
                p = os.path.join(root, n)
                rel = os.path.relpath(p, folder)
                if rel not in files:
                    made[rel] = clitest.read(p)
        return r.returncode, r.stdout, made, r.stderr

    def check_orders(self, command, orders, plain, files, status=0):
        """Every order gives what the first does (status, standard output,
        the files made), which differs from what plain gives."""
        results = []
        for i, args in enumerate(orders):
            with self.subTest(command=command, args=args):
                got = self.outcome("%s-%d" % (command, i), [command, *args], files)
                self.assertEqual(got[0], status, got[3])
                results.append(got[:3])
                self.assertEqual(got[:3], results[0])
        without = self.outcome("%s-plain" % command, [command, *plain], files)
        self.assertEqual(without[0], status, without[3])
        self.assertNotEqual(without[:3], results[0], "the options changed nothing")

    def test_convert(self):
        s1, s2 = ["--set", "Dif_ch=3"], ["--set=ChgSet.EndT_F=on"]
        s3 = ["--set", "OutSet.EndTime=2"]
        y = ["--yes"]
        self.check_orders("convert", [
            [*s1, *s2, *s3, *y, "in.mid", "out.fem"],
            ["in.mid", "out.fem", *s1, *s2, *s3, *y],
            ["in.mid", *s1, *y, "out.fem", *s2, *s3],
            [*s1, "in.mid", *s2, "out.fem", *s3, *y],
            [*s3, *s2, *s1, "in.mid", *y, "--", "out.fem"],
        ], ["in.mid", "out.fem"], {"in.mid": SONG})
        # After "--" an operand may begin with "-", and options are operands.
        self.check_orders("convert", [
            [*s1, "--", "-in.mid", "-out.fem"],
            ["--set=Dif_ch=3", "--", "-in.mid", "-out.fem"],
        ], ["--", "-in.mid", "-out.fem"], {"-in.mid": SONG})
        r = self.outcome("convert-after", ["convert", "in.mid", "out.fem", "--", "--yes"],
                         {"in.mid": SONG})
        self.assertEqual(r[0], 2)
        self.assertIn(b"unexpected argument --yes", r[3])
        self.assertEqual(r[2], {})

    def test_batch(self):
        s1, s2 = ["--set", "TopName=ab000"], ["--set", "SecName=fem"]
        s3 = ["--set", "Dif_ch=5"]
        ini = ["--ini", "s.ini"]
        y = ["--yes"]
        files = {"a.mid": SONG, "b.mid": OTHER, "s.ini": "[OutSet]\nSecName=.mid\n"}
        self.check_orders("batch", [
            [*s1, *s2, *s3, *ini, *y, "a.mid", "b.mid"],
            ["a.mid", "b.mid", *s1, *s2, *s3, *ini, *y],
            ["a.mid", *s1, *ini, "b.mid", *s2, *s3, *y],
            [*s1, "a.mid", *s2, *s3, "b.mid", *ini, "--jobs", "2", *y],
            [*ini, *s1, *s2, *s3, *y, "--", "a.mid", "b.mid"],
        ], [*ini, *s1, "--yes", "a.mid", "b.mid"], files)
        files = {"-a.mid": SONG, "s.ini": ""}
        self.check_orders("batch", [
            [*s1, *s2, *ini, "--", "-a.mid"],
            [*s2, *ini, *s1, "--", "-a.mid"],
        ], [*ini, *s1, "--", "-a.mid"], files)

    def test_roll(self):
        s1, s2 = ["--set", "Dif_tt=100"], ["--set", "ChgSet.CH01=on"]
        f = ["--from", "0.01"]
        self.check_orders("roll", [
            [*s1, *s2, *f, "in.mid", "out.svg"],
            ["in.mid", "out.svg", *s1, *s2, *f],
            ["in.mid", *f, "out.svg", *s1, *s2],
            [*s1, "in.mid", *s2, "out.svg", *f, "--yes"],
            [*f, *s1, *s2, "--", "in.mid", "out.svg"],
        ], ["in.mid", "out.svg"], {"in.mid": SONG})
        self.check_orders("roll", [
            [*f, *s1, "--", "-in.mid", "-out.svg"],
            [*s1, *f, "--", "-in.mid", "-out.svg"],
        ], ["--", "-in.mid", "-out.svg"], {"-in.mid": SONG})

    def test_settings(self):
        files = {"s.ini": "[ChgSet]\nDif_tt=45\n"}
        c, s1, s2 = ["--channels", "1,2"], ["--set", "Dif_ch=3"], ["--set=OutSet.EndTime=7"]
        ini = ["--ini", "s.ini"]
        self.check_orders("settings", [
            [*ini, *c, *s1, *s2],
            [*c, *ini, *s1, *s2],
            [*c, *s1, *ini, *s2],
            [*c, *s1, *s2, *ini, "--"],
            ["--ini=s.ini", "--channels=1,2", *s1, *s2],
        ], ini, files)
        # One value an option: the next word is an argument, not a second value.
        for args, word in (([*s1, "Dif_tt=40"], "Dif_tt=40"), ([*c, "5"], "5"),
                           (["--", "--path"], "--path")):
            with self.subTest(args=args):
                r = self.outcome("settings-%s" % word, ["settings", *args], {})
                self.assertEqual((r[0], r[1]), (2, b""))
                self.assertIn(b"unexpected argument " + word.encode(), r[3])

    def test_dump(self):
        self.check_orders("dump", [
            ["--csv", "in.mid"],
            ["in.mid", "--csv"],
            ["--csv", "--", "in.mid"],
        ], ["in.mid"], {"in.mid": SONG})
        self.check_orders("dump", [
            ["--json", "--", "-in.mid"],
        ], ["--", "-in.mid"], {"-in.mid": SONG})
        r = self.outcome("dump-unknown", ["dump", "-in.mid"], {"-in.mid": SONG})
        self.assertEqual((r[0], r[1]), (2, b""))
        self.assertIn(b"unknown option -in.mid", r[3])


if __name__ == "__main__":
    clitest.main()
