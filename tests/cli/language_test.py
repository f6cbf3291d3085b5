#!/usr/bin/python3
"""One language per run, checked against the message catalogue
(messages/catalogue.def) rather than sample words: under LANG=C and under
LANG=ja_JP.UTF-8 every command and its error paths print each message line
as a form of the catalogue in the run's language, no English word of the
catalogue reaches a Japanese run and nothing but ASCII an English one; the
language is that of the first of LC_ALL, LC_MESSAGES and LANG that is set
and not empty."""
import os
import re

import clitest
from clitest import SONG, smf, track

CATALOGUE = clitest.catalogue()
DRUMS = smf(track((0, [0x99, 36, 100]), (480, [0x89, 36, 0]), (0, [0xFF, 0x2F, 0])))


def english_only_words():
    """Words of the English forms that no Japanese form holds."""
    japanese = " ".join(ja for _, ja in CATALOGUE.values())
    words = set()
    for en, _ in CATALOGUE.values():
        words.update(w for w in re.findall(r"[a-z]{4,}", re.sub(r"%\S*", " ", en))
                     if not re.search(r"\b%s\b" % w, japanese))
    return words


def prose(line):
    """The words of a line, less the paths, options and names in it."""
    return [t for t in re.split(r"[\s:(),;\"]+", line)
            if t and not re.search(r"[-/.$=_0-9]", t)]


class Language(clitest.ScratchDir):
    def runs(self, lang):
        """Every kind of line quilmo writes, from the runs that write them:
        (args, stdout lines, stderr lines)."""
        song = self.write("a.mid", SONG)
        drums = self.write("drums.mid", DRUMS)
        self.write("exists.fem", b"x")
        cut = self.write("cut.mid", SONG[:-3])
        many = self.write("many.mid", smf(*[track((0, [0xFF, 0x2F, 0]))] * 65))
        text = self.write("text.mid", b"not a song")
        bad = self.write("bad.mid", smf(track((0, [0x90, 60]))))
        os.makedirs(self.path("folder"), exist_ok=True)
        runs = [
            ("convert", "missing.mid", "o.fem"),
            ("convert", self.path("folder"), "o.fem"),
            ("convert", song, song),
            ("convert", song, "exists.fem"),
            ("convert", song, "exists.fem", "--no"),
            ("convert", cut, "cut.fem", "--yes"),
            ("convert", many, "many.fem"),
            ("convert", text, "text.fem"),
            ("convert", drums, "drums.fem", "--yes"),
            ("convert", song, "v.fem", "--yes", "--verbose"),
            ("convert", "-", "-"),
            ("convert", song, "-", "--report"),
            ("convert", song, "-", "--report=json"),
            ("convert", song, "o.fem", "--report=xml"),
            ("convert", song, "/nonexistent/dir/o.fem"),
            ("convert", song),
            ("convert", song, "o.fem", "extra"),
            ("convert", song, "o.fem", "--bogus"),
            ("convert", song, "o.fem", "--yse"),
            ("convert", song, "o.fem", "--yes", "--no"),
            ("convert", song, "o.fem", "--quiet", "--verbose"),
            ("convert", song, "o.fem", "--set"),
            ("convert", song, "o.fem", "--set", "ChgSet.Dif_tt=99999"),
            ("convert", song, "o.fem", "--set", "ChgSet.CH10=maybe"),
            ("convert", song, "o.fem", "--set", "ChgSet.Dif_t=1"),
            ("convert", song, "o.fem", "--set", "OutSet.TopName=hello"),
            ("convert", song, "o.fem", "--set", "OutSet.OutDir=abcdefghijklmnopqrstuvwxyz"),
            ("convert", song, "o.fem", "--channels", "1,x"),
            ("convert", song, "o.fem", "--ini", "none.ini", "--yes"),
            ("convert", song, "o.fem", "--ini", self.path("folder")),
            ("convert", song, "o.fem", "--yes", "--report-json", song),
            ("batch", song, "missing.mid", "--set", "OutSet.SecName=.fem", "--yes"),
            ("batch", song, "--set", "OutSet.OutDir=x/y", "--set", "OutSet.TopName=AB001"),
            ("batch", song, "--jobs", "2"),
            ("batch", song, "--jobs", "x", "--yes"),
            ("batch", song, "--jobs", "999", "--yes"),
            ("batch", song),
            ("batch",),
            ("batch", song, "--set", "OutSet.SecName=.fem", "--no"),
            ("batch", song, "--set", "OutSet.SecName=.fem", "--yes", "--report=json"),
            ("frobnicate",),
            ("conver", song, "o.fem"),
            ("--bogus",),
            (),
            ("dump", "missing.mid"),
            ("dump", bad),
            ("dump", song),
            ("dump", song, "--csv", "--json"),
            ("dump", song, "extra"),
            ("dump",),
            ("dump", "-"),
            ("roll", song, "r.svg", "--from", "abc"),
            ("roll", song, "r.svg", "--from", "5", "--to", "1"),
            ("roll", song, "r.svg", "--from", "999"),
            ("roll", "missing.mid", "r.svg"),
            ("roll", song),
            ("settings", "--describe"),
            ("settings", "--path"),
            ("settings", "extra"),
            ("help", "zzz"),
            ("--help",),
            *[(command, "--help") for command in ("convert", "batch", "settings", "dump",
                                                 "roll")],
            ("help", "roll"),
            ("--version", "extra"),
        ]
        lines = []
        for args in runs:
            r = self.run_quilmo(*args, lang=lang, input=b"hello" if "-" in args else None)
            # A song or a JSON document on standard output is data.
            data = r.stdout[:4] == b"MThd" or r.stdout[:1] == b"{"
            out = [] if data else r.stdout.decode().splitlines()
            err = r.stderr.decode().splitlines()
            if "--report" in args:
                # The table goes to standard error beside a song on standard
                # output: data, not messages.
                out, err = out + err, []
            lines.append((args, out, err))
        return lines

    def check_message(self, args, line, forms, hint):
        if line.startswith(hint):
            return
        # A message, or a batch's line for a file ("IN -> OUT: converted").
        self.assertTrue(line.startswith("quilmo: ") or " -> " in line, f"{args}: {line}")
        body = line[len("quilmo: "):] if line.startswith("quilmo: ") else line
        self.assertTrue(any(re.search(p, body) for p in forms), f"{args}: {line}")

    def test_english_runs_speak_the_english_of_the_catalogue(self):
        forms = [clitest.form_pattern(en) for en, _ in CATALOGUE.values() if en.strip("%s: ")]
        for args, out, err in self.runs("C"):
            for line in err:
                self.assertTrue(line.isascii(), f"{args}: {line}")
                self.check_message(args, line, forms, "(see quilmo ")
            for line in out:
                # The settings' own dialog labels are quoted as the window shows them.
                if args == ("settings", "--describe") and not line.startswith(" "):
                    line = line.split(" (")[0]
                self.assertTrue(line.isascii(), f"{args}: {line}")

    def test_japanese_runs_speak_the_japanese_of_the_catalogue(self):
        forms = [clitest.form_pattern(ja) for _, ja in CATALOGUE.values() if ja.strip("%s: ")]
        english = english_only_words()
        self.assertGreater(len(english), 100)
        seen = set()
        for args, out, err in self.runs("ja_JP.UTF-8"):
            for line in err:
                self.check_message(args, line, forms, "(quilmo ")
            for line in out + err:
                words = set(prose(line)) & english
                self.assertEqual(words, set(), f"{args}: {line}")
                seen.update(prose(line))
        # The runs reach the messages of the job, the batch and the usage.
        for word in ("開けません", "変換しました"):
            self.assertTrue(any(word in w for w in seen), word)

    def test_the_first_of_lc_all_lc_messages_and_lang_set_and_not_empty_decides(self):
        en, ja = CATALOGUE["LineInputOpen"]
        starts = {"en": "quilmo: missing.mid: %s: " % en,
                  "ja": "quilmo: missing.mid: %s: " % ja}
        J, C = "ja_JP.UTF-8", "C"
        rows = [
            # LC_ALL, LC_MESSAGES, LANG (None: not set), the language
            (None, None, None, "en"),
            (None, None, J, "ja"),
            (None, None, C, "en"),
            (None, None, "", "en"),
            (None, None, "en_US.UTF-8", "en"),
            (J, None, C, "ja"),
            (C, None, J, "en"),
            (C, J, J, "en"),
            (J, C, C, "ja"),
            (None, J, C, "ja"),
            (None, C, J, "en"),
            # An empty value is as if it were not set.
            ("", None, J, "ja"),
            ("", None, C, "en"),
            ("", J, C, "ja"),
            ("", C, J, "en"),
            ("", "", J, "ja"),
            (None, "", J, "ja"),
            (None, "", C, "en"),
            ("", "", "", "en"),
        ]
        for lc_all, lc_messages, lang, want in rows:
            variables = {name: value for name, value in
                         (("LC_ALL", lc_all), ("LC_MESSAGES", lc_messages), ("LANG", lang))
                         if value is not None}
            with self.subTest(**variables):
                r = self.run_quilmo("convert", "missing.mid", "o.fem",
                                    env=clitest.environment(**variables))
                line = r.stderr.decode()
                self.assertEqual(r.returncode, 1, line)
                self.assertTrue(line.startswith(starts[want]), line)
                if want == "en":
                    self.assertTrue(line.isascii(), line)


if __name__ == "__main__":
    clitest.main()
