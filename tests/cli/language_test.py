#!/usr/bin/python3
"""One language per run: English under LANG=C, Japanese when the locale is
Japanese, every line included: the job's messages, the batch's lines,
usage errors, help and dump."""
import clitest
from clitest import SONG, smf, track


class Language(clitest.ScratchDir):
    def runs(self, lang):
        """Every kind of line quilmo writes, from the runs that write them."""
        song = self.write("a.mid", SONG)
        self.write("exists.fem", b"x")
        cut = self.write("cut.mid", SONG[:-3])
        many = self.write("many.mid", smf(*[track((0, [0xFF, 0x2F, 0]))] * 65))
        runs = [
            ("convert", "missing.mid", "o.fem"),
            ("convert", song, song),
            ("convert", song, "exists.fem"),
            ("convert", cut, "cut.fem", "--yes"),
            ("convert", many, "many.fem"),
            ("convert", "-", "-"),
            ("convert", song),
            ("convert", song, "o.fem", "--bogus"),
            ("convert", song, "o.fem", "--set", "ChgSet.Dif_tt=99999"),
            ("convert", song, "o.fem", "--set", "ChgSet.CH10=1"),
            ("convert", song, "o.fem", "--set", "ChgSet.Dif_t=1"),
            ("convert", song, "o.fem", "--set", "OutSet.TopName=hello"),
            ("convert", song, "o.fem", "--ini", "none.ini", "--yes"),
            ("batch", song, "missing.mid"),
            ("batch", song, "--set", "OutSet.OutDir=x/y", "--set", "OutSet.TopName=AB001"),
            ("batch", song, "--jobs", "2"),
            ("frobnicate",),
            ("dump", "missing.mid"),
            ("dump", self.write("bad.mid", smf(track((0, [0x90, 60]))))),
            ("dump", song),
            ("settings", "--describe"),
            ("--help",),
            ("batch", "--help"),
        ]
        lines = []
        for args in runs:
            r = self.run_quilmo(*args, lang=lang, input=b"hello" if "-" in args else None)
            for line in (r.stderr + r.stdout).decode().splitlines():
                lines.append((args, line))
        return lines

    def test_english_runs_have_no_japanese_line(self):
        for args, line in self.runs("C"):
            # The settings' own dialog labels are quoted as the window shows them.
            if args == ("settings", "--describe") and not line.startswith(" "):
                line = line.split(" (")[0]
            self.assertTrue(line.isascii(), f"{args}: {line}")

    def test_japanese_runs_have_no_english_message(self):
        lines = self.runs("ja_JP.UTF-8")
        # Messages, usage errors and the batch's lines are all Japanese;
        # dump's listing and the help speak Japanese where they speak.
        english = ("cannot", "not converted", "converted", "unknown", "takes", "needs",
                   "not found", "damaged", "is a check box", "did you mean", "usage",
                   "warning", "hint")
        for args, line in lines:
            for word in english:
                self.assertNotIn(word, line, f"{args}: {line}")
        self.assertTrue(any("変換しました" in line for _, line in lines))
        self.assertTrue(any("が開けない!" in line for _, line in lines))


if __name__ == "__main__":
    clitest.main()
