#!/usr/bin/python3
"""`quilmo settings`: every setting of the run, in the settings file's own
syntax, laid out as a save into a fresh file lays it out."""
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

    def test_an_unknown_setting_is_a_usage_error(self):
        r = self.run_quilmo("settings", "--set", "ChgSet.EndTime=5")
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"ChgSet.EndTime", r.stderr)


if __name__ == "__main__":
    clitest.main()
