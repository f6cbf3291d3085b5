#!/usr/bin/python3
"""`quilmo settings --save`: the --set and --channels of the line written
into the settings file in use, in one save under the batch's lock, a line
for each key that changed; and the values of the file that every run
overrides (channel 10 of ChgSet, the sort order), said once with the --set
that gives them to a run."""
import fcntl
import os
import subprocess
import time

import clitest

MESSAGES = clitest.catalogue()


def held_lines(lang, path, channel10=True, sort=None):
    """The lines said of the overridden values of the file at path."""
    ja = 1 if lang.startswith("ja") else 0
    lines = ""
    if channel10:
        lines += "quilmo: %s: %s\n" % (path, MESSAGES["HeldChannel10"][ja])
    if sort:
        lines += "quilmo: %s: %s\n" % (path, MESSAGES["HeldSortOrder"][ja] % (sort, sort))
    return lines


class Save(clitest.ScratchDir):
    def test_save_writes_what_changed_and_prints_it(self):
        # The first save into the configuration home makes its folder.
        r = self.run_quilmo("settings", "--save", "--set", "Dif_tt=40", "--channels", "1-9",
                            "--set", "SecName=fem", "--set", "ChgSet.CH10=off", lang="C")
        self.assertEqual((r.returncode, r.stderr.decode()), (0, ""))
        # Sections and keys in the order of settings, the file's values
        # before them; channel 10, which the file leaves out, is as every
        # run starts it: off already.
        self.assertEqual(r.stdout.decode(),
                         "OutSet.SecName: (empty) -> .fem\n"
                         + "".join("ChgSet.CH%02d: CHECKED -> UNCHECKED\n" % n
                                   for n in range(11, 17))
                         + "ChgSet.Dif_tt: 30 -> 40\n")
        ini = self.config_ini()
        self.assertEqual(oct(os.stat(os.path.dirname(ini)).st_mode & 0o777), "0o700")
        self.assertEqual(clitest.read(ini).decode(),
                         "[OutSet]\r\nSecName=.fem\r\n[ChgSet]\r\n"
                         + "".join("CH%02d=UNCHECKED\r\n" % n for n in range(11, 17))
                         + "Dif_tt=40\r\n")
        # Every later run starts with them.
        shown = self.run_quilmo("settings", lang="C").stdout.decode()
        for line in ("SecName=.fem\n", "CH09=CHECKED\nCH10=UNCHECKED\nCH11=UNCHECKED\n",
                     "Dif_tt=40\n"):
            self.assertIn(line, shown)
        # The same again changes nothing, and says so.
        r = self.run_quilmo("settings", "--save", "--set", "Dif_tt=40", lang="C")
        self.assertEqual((r.returncode, r.stdout.decode(), r.stderr.decode()),
                         (0, "", "quilmo: %s: %s\n" % (ini, MESSAGES["SaveNothing"][0])))
        # In Japanese, through the catalogue; -q keeps the lines of stdout.
        r = self.run_quilmo("settings", "--save", "-q", "--set", "SecName=", "--set", "Dif_tt=5")
        self.assertEqual((r.returncode, r.stderr.decode()), (0, ""))
        self.assertEqual(r.stdout.decode(), "OutSet.SecName: .fem → (空)\nChgSet.Dif_tt: 40 → 5\n")

    def test_the_file_in_use_keeps_every_other_line(self):
        # --ini, and the first of the lookup order ($QUILMO_INI) as well.
        text = "; kept\r\n[MainSet]\r\nXpos=12\r\n[ChgSet]\r\nDif_tt=45\r\nCustom=1\r\n"
        ini = self.write("mine.ini", text)
        r = self.run_quilmo("settings", "--ini", ini, "--save", "--set", "Dif_tt=46", lang="C")
        self.assertEqual((r.returncode, r.stdout.decode()), (0, "ChgSet.Dif_tt: 45 -> 46\n"))
        self.assertEqual(clitest.read(ini).decode(), text.replace("Dif_tt=45", "Dif_tt=46"))
        env = clitest.environment(LANG="C", QUILMO_INI=ini)
        r = self.run_quilmo("settings", "--save", "--set", "Xpos=13", env=env)
        self.assertEqual((r.returncode, r.stdout.decode()), (0, "MainSet.Xpos: 12 -> 13\n"))
        self.assertIn(b"Xpos=13\r\n", clitest.read(ini))
        self.assertFalse(os.path.exists(self.config_ini()))

    def test_a_value_named_is_saved_where_the_file_spells_it_otherwise(self):
        # Read as 0 and as UNCHECKED, they are what the line gives, and yet
        # the file must hold them as the line gives them; a key the file
        # holds as given stays as it is.
        ini = self.write("mine.ini", "[ChgSet]\nDif_tt=abc\nCH01=checked\nDif_del=40\n")
        r = self.run_quilmo("settings", "--ini", ini, "--save", "-q", "--set", "Dif_tt=0",
                            "--set", "Dif_del=40", "--channels", "2-9,11-16", lang="C")
        self.assertEqual((r.returncode, r.stdout.decode()),
                         (0, "ChgSet.CH01: checked -> UNCHECKED\nChgSet.Dif_tt: abc -> 0\n"))
        self.assertEqual(clitest.read(ini), b"[ChgSet]\nDif_tt=0\nCH01=UNCHECKED\nDif_del=40\n")

    def test_a_refused_set_saves_nothing(self):
        ini = self.write("mine.ini", "[ChgSet]\nDif_tt=45\n")
        for args in ([ "--set", "Dif_tt=46", "--set", "Dif_tt=abc"],
                     ["--channels", "1", "--set", "Dif_ch=17"],
                     ["--set", "Dif_tt=46", "--channels", "0"],
                     ["--set", "NoSuch=1"]):
            for place in ([], ["--ini", ini]):
                with self.subTest(args=args, place=place):
                    r = self.run_quilmo("settings", "--save", *place, *args, lang="C")
                    self.assertEqual((r.returncode, r.stdout), (2, b""))
                    self.assertEqual(clitest.read(ini), b"[ChgSet]\nDif_tt=45\n")
                    # Not even the folder of the configuration home is made.
                    self.assertFalse(os.path.exists(os.path.dirname(self.config_ini())))
        # --save needs something to save, and goes with no other listing.
        for args, line in ((["--save"], "--save needs --set or --channels"),
                           (["--save", "--path", "--set", "Dif_tt=1"],
                            "--save goes with --set, --channels and --ini only, not --path"),
                           (["--describe", "--save", "--set", "Dif_tt=1"],
                            "--save goes with --set, --channels and --ini only, not --describe")):
            with self.subTest(args=args):
                r = self.run_quilmo("settings", "--ini", ini, *args, lang="C")
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertEqual(r.stderr.decode().splitlines()[0], "quilmo: " + line)
                self.assertEqual(clitest.read(ini), b"[ChgSet]\nDif_tt=45\n")

    def test_a_save_that_fails_is_said_and_prints_no_change(self):
        ini = self.path("nofolder", "quilmo.ini")
        for lang, line in (("C", "cannot save the settings file: No such file or directory"),
                           ("ja_JP.UTF-8", "設定ファイルを保存できません: " + clitest.NO_ENTRY)):
            with self.subTest(lang=lang):
                r = self.run_quilmo("settings", "--ini", ini, "--save", "-q", "--set", "Dif_tt=4",
                                    lang=lang)
                self.assertEqual((r.returncode, r.stdout.decode(), r.stderr.decode()),
                                 (1, "", "quilmo: %s: %s\n" % (ini, line)))
                self.assertFalse(os.path.exists(self.path("nofolder")))

    def test_the_save_waits_for_the_lock_of_the_settings_file(self):
        os.mkdir(self.path("conf"))
        ini = self.write("conf/quilmo.ini", "[OutSet]\nTopName=AB001\n")
        fd = os.open(self.path("conf"), os.O_RDONLY | os.O_DIRECTORY)
        fcntl.flock(fd, fcntl.LOCK_EX)
        p = subprocess.Popen([clitest.QUILMO, "settings", "--save", "--ini", ini,
                              "--set", "TopName=AB005"], cwd=self.dir, env=clitest.english_env(),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            time.sleep(1.5)
            self.assertIsNone(p.poll())  # still waiting
            self.assertEqual(clitest.read(ini), b"[OutSet]\nTopName=AB001\n")
        finally:
            os.close(fd)
        out, err = p.communicate(timeout=60)
        self.assertEqual((p.returncode, out.decode(), err.decode()),
                         (0, "OutSet.TopName: AB001 -> AB005\n",
                          "quilmo: waiting for the settings file lock held by another quilmo\n"))
        self.assertEqual(clitest.read(ini), b"[OutSet]\nTopName=AB005\n")


class HeldOverrides(clitest.ScratchDir):
    def test_channel_10_and_the_sort_order_of_the_file_are_said_once(self):
        ini = self.write("quilmo.ini", "[OutSet]\nSortDwn=CHECKED\n[ChgSet]\nCH10=CHECKED\n")
        for lang in ("C", "ja_JP.UTF-8"):
            with self.subTest(lang=lang):
                r = self.run_quilmo("settings", lang=lang)
                self.assertEqual((r.returncode, r.stderr.decode()),
                                 (0, held_lines(lang, ini, sort="OutSet.SortDwn")))
                self.assertIn("CH10=UNCHECKED\nCH11=CHECKED", r.stdout.decode())
                # A conversion says it once as well.
                self.write("a.mid", clitest.SONG)
                r = self.run_quilmo("convert", "a.mid", "b.fem", "--yes", lang=lang)
                self.assertEqual((r.returncode, r.stderr.decode()),
                                 (0, held_lines(lang, ini, sort="OutSet.SortDwn")))
        # --quiet silences it; a run given the value says nothing of it.
        for args, want in ((["-q"], ""),
                           (["--set", "ChgSet.CH10=on"],
                            held_lines("C", ini, channel10=False, sort="OutSet.SortDwn")),
                           (["--channels", "10", "--set", "SortDwn=on"], ""),
                           (["--set", "SortNul=on"], held_lines("C", ini, sort="OutSet.SortDwn"))):
            with self.subTest(args=args):
                r = self.run_quilmo("settings", *args, lang="C")
                self.assertEqual((r.returncode, r.stderr.decode()), (0, want))
        # The sort order without channel 10.
        self.write("quilmo.ini", "[OutSet]\nSortNul=CHECKED\nSortUp=UNCHECKED\n")
        r = self.run_quilmo("settings", lang="C")
        self.assertEqual(r.stderr.decode(), held_lines("C", ini, channel10=False,
                                                       sort="OutSet.SortNul"))
        # Values the file leaves out, and ones it holds as every run starts them, are none.
        for text in ("", "[ChgSet]\nCH10=UNCHECKED\n[OutSet]\nSortUp=CHECKED\nSortDwn=UNCHECKED\n"):
            self.write("quilmo.ini", text)
            r = self.run_quilmo("settings", lang="C")
            self.assertEqual((r.returncode, r.stderr), (0, b""))

    def test_a_save_of_an_overridden_value_says_it_once(self):
        ini = self.config_ini()
        for lang in ("C", "ja_JP.UTF-8"):
            with self.subTest(lang=lang):
                r = self.run_quilmo("settings", "--save", "--set", "ChgSet.CH10=on", lang=lang)
                self.assertEqual(r.returncode, 0)
                self.assertEqual(r.stderr.decode(), held_lines(lang, ini))
                r = self.run_quilmo("settings", "--save", "--set", "ChgSet.CH10=off", lang=lang)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(clitest.read(ini), b"[ChgSet]\r\nCH10=UNCHECKED\r\n")


if __name__ == "__main__":
    clitest.main()
