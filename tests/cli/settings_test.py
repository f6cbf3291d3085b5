#!/usr/bin/python3
"""`quilmo settings`: every setting of the run, in the settings file's own
syntax, laid out as a save into a fresh file lays it out."""
import os

import clitest


def fresh():
    lines = ["[OutSet]", "TopName=", "SecName=", "OutDir=", "SortNul=UNCHECKED",
             "SortUp=CHECKED", "SortDwn=UNCHECKED", "EndTime=0", "[ChgSet]"]
    lines += [f"CH{n:02d}={'UNCHECKED' if n == 10 else 'CHECKED'}" for n in range(1, 17)]
    lines += ["EndT_F=UNCHECKED", "Dif_tt=30", "Dif_del=30", "Dif_max=4000", "Dif_min=100",
              "Dif_vol=127", "Dif_ch=1", "[VolSet]"]
    lines += [f"CH{n:02d}=UNCHECKED" for n in range(1, 17)] + ["CH_FM=UNCHECKED"]
    lines += [f"CH{n:02d}V=100" for n in range(1, 17)]
    lines += ["CH_VM=100", "CH_BPH=CHECKED", "CH_MUL=CHECKED", "[MainSet]", "Xpos=0", "Ypos=0"]
    return "\n".join(lines) + "\n"


class SettingsCommand(clitest.ScratchDir):
    def test_without_a_file_the_defaults_and_forced_values(self):
        r = self.run_quilmo("settings")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(r.stdout.decode(), fresh())

    def test_file_then_forced_values_then_set(self):
        self.write("quilmo.ini", "[ChgSet]\nCH10=CHECKED\nDif_tt=45\n[OutSet]\nSortNul=CHECKED\n"
                                 "[MainSet]\nYpos=-35\n")
        r = self.run_quilmo("settings", "--set", "ChgSet.CH10=CHECKED",
                            "--set", "VolSet.CH10=CHECKED", "--set", "OutSet.EndTime=20")
        self.assertEqual(r.returncode, 0, r.stderr)
        want = (fresh().replace("CH10=UNCHECKED\nCH11=CHECKED", "CH10=CHECKED\nCH11=CHECKED")
                .replace("Dif_tt=30", "Dif_tt=45").replace("Ypos=0", "Ypos=-35")
                .replace("EndTime=0", "EndTime=20"))
        want = want.replace("CH10=UNCHECKED\nCH11=UNCHECKED", "CH10=CHECKED\nCH11=UNCHECKED")
        self.assertEqual(r.stdout.decode(), want)

        # What it prints is a settings file that reads back the same.
        self.write("copy.ini", r.stdout)
        again = self.run_quilmo("settings", "--ini", self.path("copy.ini"),
                                "--set", "ChgSet.CH10=CHECKED")
        self.assertEqual(again.stdout, r.stdout)

    def test_set_is_held_to_the_tables_and_the_dialogs(self):
        # (--set, the line that refuses it, in English); each exits 2.
        refused = [
            ("ChgSet.CH10=2", 'ChgSet.CH10 is a check box: CHECKED or UNCHECKED (1/0, yes/no, '
                              'on/off, true/false), not "2"'),
            ("ChgSet.CH10=ja", 'ChgSet.CH10 is a check box: CHECKED or UNCHECKED'),
            ("ChgSet.Dif_tt=abc", 'ChgSet.Dif_tt takes a number (0..1023 ms): "abc"'),
            ("ChgSet.Dif_tt=", 'ChgSet.Dif_tt takes a number (0..1023 ms): ""'),
            ("ChgSet.Dif_tt=40ms", 'ChgSet.Dif_tt takes a number (0..1023 ms): "40ms"'),
            ("ChgSet.Dif_tt=99999", "ChgSet.Dif_tt takes 0..1023 ms, not 99999"),
            ("ChgSet.Dif_tt=-5", "ChgSet.Dif_tt takes 0..1023 ms, not -5"),
            ("ChgSet.Dif_max=8192", "ChgSet.Dif_max takes 0..8191 ms, not 8192"),
            ("ChgSet.Dif_ch=0", "ChgSet.Dif_ch takes 1..16, not 0"),
            ("ChgSet.Dif_vol=128", "ChgSet.Dif_vol takes 0..127, not 128"),
            ("VolSet.CH_VM=201", "VolSet.CH_VM takes 0..200 %, not 201"),
            ("OutSet.EndTime=16384", "OutSet.EndTime takes 0..16383 ms, not 16384"),
            ("OutSet.OutDir=abcdefghijklmnopqrstuvwxyz",
             'OutSet.OutDir holds at most 15 bytes; "abcdefghijklmnopqrstuvwxyz" has 26'),
            ("OutSet.SecName=abcdefghijklmno",
             'OutSet.SecName holds at most 15 bytes; ".abcdefghijklmno" has 16'),
            ("OutSet.TopName=hello", 'OutSet.TopName takes five characters of letters, digits, '
                                     '"_" and "-", the last a digit (or empty), not "hello"'),
            ("OutSet.TopName=AB1234", 'OutSet.TopName takes five characters of letters, digits, '
                                      '"_" and "-", the last a digit (or empty), not "AB1234"'),
            ("ChgSet.Dif_t=3", "no setting ChgSet.Dif_t (did you mean ChgSet.Dif_tt"),
            ("ChgSet.EndTime=5", "no setting ChgSet.EndTime (did you mean OutSet.EndTime?)"),
            ("VolSet.CH_VN=3", "no setting VolSet.CH_VN (did you mean VolSet.CH_VM"),
            ("Chg.CH10=CHECKED", "no section Chg (did you mean ChgSet.CH10, VolSet.CH10?)"),
            ("OutSett.TopName=", "no section OutSett (did you mean OutSet.TopName?)"),
            ("Foo.Bar=1", "no section Foo (did you mean "),
            ("TopName", '--set needs SECTION.KEY=VALUE, not "TopName"'),
            ("CH01=1", "CH01 stands in more than one section: give one of ChgSet.CH01, "
                       "VolSet.CH01"),
            ("Dif_t=3", "no setting Dif_t (did you mean ChgSet.Dif_tt"),
        ]
        for arg, line in refused:
            with self.subTest(arg=arg):
                r = self.run_quilmo("settings", "--set", arg, lang="C")
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertTrue(r.stderr.decode().startswith("quilmo: " + line), r.stderr)
        # The same refusal in Japanese.
        r = self.run_quilmo("settings", "--set", "ChgSet.Dif_tt=99999")
        self.assertEqual(r.stderr.decode().splitlines()[0],
                         "quilmo: ChgSet.Dif_tt の範囲は 0..1023 ms: 99999")
        r = self.run_quilmo("settings", "--set", "OutSet.TopName=hello")
        self.assertEqual(r.stderr.decode().splitlines()[0],
                         'quilmo: OutSet.TopName には 英数字と "_"、"-" からなり最後が数字の 5 文字 '
                         '(または空) を指定します: "hello"')

        # What is taken, and how it is written back.
        taken = [
            ("ChgSet.CH10=checked", "CH10=CHECKED\nCH11"),
            ("ChgSet.CH01=unchecked", "CH01=UNCHECKED"),
            ("ChgSet.Dif_tt=1023", "Dif_tt=1023"),
            ("ChgSet.Dif_tt=+0", "Dif_tt=0"),
            ("ChgSet.Dif_ch=16", "Dif_ch=16"),
            ("OutSet.SecName=fem", "SecName=.fem"),
            ("OutSet.SecName=.mid", "SecName=.mid"),
            ("OutSet.SecName=", "SecName=\n"),
            ("OutSet.OutDir=abcdefghijklmno", "OutDir=abcdefghijklmno"),
            ("OutSet.TopName=ab_-9", "TopName=ab_-9"),
            ("outset.sortdwn=CHECKED", "SortNul=UNCHECKED\nSortUp=UNCHECKED\nSortDwn=CHECKED"),
            ("MainSet.Ypos=-35", "Ypos=-35"),
            # Check boxes in every spelling; a key of one section without it.
            ("ChgSet.CH10=1", "CH10=CHECKED\nCH11"),
            ("ChgSet.CH10=Yes", "CH10=CHECKED\nCH11"),
            ("ChgSet.CH10=on", "CH10=CHECKED\nCH11"),
            ("ChgSet.CH10=TRUE", "CH10=CHECKED\nCH11"),
            ("ChgSet.CH01=0", "CH01=UNCHECKED"),
            ("ChgSet.CH01=no", "CH01=UNCHECKED"),
            ("ChgSet.CH01=Off", "CH01=UNCHECKED"),
            ("ChgSet.CH01=false", "CH01=UNCHECKED"),
            ("Dif_tt=40", "Dif_tt=40"),
            ("secname=fem", "SecName=.fem"),
            ("SortDwn=yes", "SortNul=UNCHECKED\nSortUp=UNCHECKED\nSortDwn=CHECKED"),
        ]
        for arg, text in taken:
            with self.subTest(arg=arg):
                r = self.run_quilmo("settings", "--set", arg, lang="C")
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertIn(text, r.stdout.decode())

    def test_channels_sets_the_channel_check_boxes(self):
        def checked(r):
            conversion = r.stdout.decode().split("[ChgSet]")[1].split("[VolSet]")[0]
            return [n for n in range(1, 17) if f"CH{n:02d}=CHECKED" in conversion]
        for given, want in (("1,2,5-8", [1, 2, 5, 6, 7, 8]), ("10", [10]), ("16,1", [1, 16]),
                            ("9-11", [9, 10, 11]), ("1-16", list(range(1, 17))), ("3-3", [3])):
            with self.subTest(channels=given):
                r = self.run_quilmo("settings", "--channels", given, lang="C")
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(checked(r), want)
        # A --set follows it.
        r = self.run_quilmo("settings", "--channels", "1", "--set", "ChgSet.CH10=on")
        self.assertEqual(checked(r), [1, 10])
        for given in ("", "0", "17", "8-5", "1,,2", "1,", "a", "1 2", "-3", "1-"):
            with self.subTest(channels=given):
                r = self.run_quilmo("settings", "--channels", given, lang="C")
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertEqual(r.stderr.decode().splitlines()[0],
                                 "quilmo: --channels takes channel numbers 1 to 16 and ranges, "
                                 f'as 1,2,5-8: not "{given}"')

    def test_the_settings_file_is_still_read_as_the_window_program_reads_it(self):
        # Each value a --set would refuse is read as the Windows program reads
        # it, and said once with the value used.
        self.write("quilmo.ini", "[ChgSet]\nDif_tt=abc\nCH01=checked\nDif_max=99999\n"
                                 "Dif_del=40ms\nDif_ch=99\n[OutSet]\nSecName=fem\nTopName=hello\n")
        ini = self.path("quilmo.ini")
        r = self.run_quilmo("settings", lang="C")
        self.assertEqual(r.returncode, 0)
        for text in ("Dif_tt=0", "CH01=UNCHECKED", "Dif_max=99999", "Dif_del=40", "Dif_ch=99",
                     "SecName=fem\n", "TopName=hello"):
            self.assertIn(text, r.stdout.decode())
        self.assertEqual(r.stderr.decode().splitlines(), [
            f"quilmo: {ini}: ChgSet.CH01=checked is neither CHECKED nor UNCHECKED: "
            "read as UNCHECKED",
            f"quilmo: {ini}: ChgSet.Dif_tt=abc is not a number (0..1023 ms): read as 0",
            f"quilmo: {ini}: ChgSet.Dif_del=40ms is not a number (0..1023 ms): read as 40",
            f"quilmo: {ini}: ChgSet.Dif_max=99999 is outside 0..8191 ms: read as 99999, "
            "which the conversion uses as 1695",
            f"quilmo: {ini}: ChgSet.Dif_ch=99 is outside 1..16: read as 99, "
            "which the conversion uses as 3",
        ])
        r = self.run_quilmo("settings")
        self.assertIn(f"quilmo: {ini}: ChgSet.Dif_ch=99 は範囲外です: 1..16: 読み取った値 99 "
                      "(変換で使う値は 3)\n", r.stderr.decode())
        self.assertIn(f"quilmo: {ini}: ChgSet.Dif_tt=abc は数値ではありません (0..1023 ms): "
                      "読み取った値 0\n", r.stderr.decode())
        # The channel said is the song's: its program change on channel 3.
        self.write("a.mid", clitest.SONG)
        r = self.run_quilmo("convert", "a.mid", "-", "--quiet")
        self.assertEqual((r.returncode, r.stdout[:4], r.stdout[23]), (0, b"MThd", 0xC2))
        # --quiet: none of them.
        r = self.run_quilmo("settings", "--quiet", lang="C")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertIn("Dif_tt=0", r.stdout.decode())
        # A batch says them once too, before its files.
        self.write("a.mid", clitest.SONG)
        r = self.run_quilmo("batch", "a.mid", "--set", "OutSet.TopName=", lang="C", merged=True)
        self.assertEqual(r.stdout.decode().count("Dif_tt=abc"), 1)
        self.assertTrue(r.stdout.decode().startswith(f"quilmo: {ini}: ChgSet.CH01"))

    def test_a_settings_file_that_is_missing_or_a_directory(self):
        r = self.run_quilmo("settings", "--ini", "typo.ini", lang="C")
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stderr.decode(), "quilmo: typo.ini: not found: defaults used\n")
        self.assertEqual(r.stdout.decode(), fresh())
        os.mkdir(self.path("folder"))
        r = self.run_quilmo("settings", "--ini", "folder", lang="C")
        self.assertEqual((r.returncode, r.stdout), (2, b""))
        self.assertEqual(r.stderr, b"quilmo: folder: is a directory, not a settings file\n"
                                   b"(see quilmo settings --help)\n")

    def test_describe_tells_of_every_setting_what_the_tables_and_dialogs_hold(self):
        r = self.run_quilmo("settings", "--describe", lang="C")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        lines = r.stdout.decode().splitlines()
        self.assertEqual(len(lines), 3 * 68)
        blocks = {lines[i].split("  ")[0]: lines[i:i + 3] for i in range(0, len(lines), 3)}
        # Every setting once, in the order and with the defaults of a fresh run.
        section = None
        keys = []
        defaults = {}
        for line in fresh().splitlines():
            if line.startswith("["):
                section = line[1:-1]
            else:
                key, value = line.split("=")
                keys.append(f"{section}.{key}")
                defaults[f"{section}.{key}"] = value or "(empty)"
        self.assertEqual(list(blocks), keys)
        for key, (head, middle, what) in blocks.items():
            with self.subTest(key=key):
                self.assertTrue(middle.startswith(f"    default: {defaults[key]}   takes: "),
                                middle)
                self.assertTrue(what.startswith("    ") and len(what) > 10)
                takes = middle.split("takes: ")[1]
                if takes == "CHECKED | UNCHECKED":
                    continue
                if ".." in takes:
                    # The range said is the range --set takes, to the edge.
                    low, high = takes.split()[0].split("..")
                    for value, ok in ((low, True), (high, True),
                                      (str(int(low) - 1), False), (str(int(high) + 1), False)):
                        got = self.run_quilmo("settings", "--set", f"{key}={value}").returncode
                        self.assertEqual(got, 0 if ok else 2, value)
        self.assertIn("同一イベント判別時間", blocks["ChgSet.Dif_tt"][0])
        self.assertIn("no conversion step applies it", blocks["ChgSet.Dif_min"][2])
        self.assertEqual(blocks["VolSet.CH07V"][0], "VolSet.CH07V  volume: CH07 % (音量設定: CH07 %)")
        ja = self.run_quilmo("settings", "--describe").stdout.decode().splitlines()
        self.assertEqual(ja[0], "OutSet.TopName  出力ファイル名先頭追加")
        self.assertEqual(len(ja), len(lines))


if __name__ == "__main__":
    clitest.main()
