#!/usr/bin/python3
"""End-to-end tests of `quilmo convert`: the bundled example converts to the
expected bytes, a third-party reader (mido) accepts the result as format 0
with one track on one channel, and the exit statuses and messages hold."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
from clitest import japanese_env  # noqa: E402

QUILMO = sys.argv[1]
EXAMPLES = sys.argv[2]
# No settings of their own: an empty settings file, outside every test's folder.
_INI_DIR = tempfile.TemporaryDirectory()
EMPTY_INI = os.path.join(_INI_DIR.name, "quilmo.ini")
open(EMPTY_INI, "w").close()


def run(*args, stdin=subprocess.DEVNULL):
    return subprocess.run([QUILMO, *args], stdin=stdin, capture_output=True,
                          cwd=tempfile.gettempdir(), env=japanese_env())


class ConvertCommand(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.example = os.path.join(EXAMPLES, "example.mid")
        self.out = os.path.join(self.dir, "example.fem")

    def tearDown(self):
        self.tmp.cleanup()

    def test_example_converts_to_the_expected_bytes(self):
        r = run("convert", self.example, self.out, "--ini", EMPTY_INI)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        with open(self.out, "rb") as f, open(os.path.join(EXAMPLES, "example.expected.fem"), "rb") as g:
            self.assertEqual(f.read(), g.read())

    def test_a_third_party_reader_accepts_the_output(self):
        try:
            import mido
        except ImportError:
            self.skipTest("python3-mido is not installed")
        for sets in ([], ["--set", "ChgSet.Dif_ch=16", "--set", "ChgSet.CH10=CHECKED"]):
            with self.subTest(sets=sets):
                r = run("convert", self.example, self.out, "--yes", *sets,
                        "--ini", EMPTY_INI)
                self.assertEqual(r.returncode, 0, r.stderr)
                song = mido.MidiFile(self.out)
                self.assertEqual((song.type, len(song.tracks)), (0, 1))
                channels = {m.channel for m in song.tracks[0] if hasattr(m, "channel")}
                self.assertEqual(channels, {15 if sets else 0})
                kinds = {m.type for m in song.tracks[0]}
                self.assertLessEqual(kinds, {"program_change", "note_on", "note_off",
                                             "control_change", "set_tempo", "time_signature",
                                             "key_signature", "end_of_track"})
                self.assertEqual(song.tracks[0][-1].type, "end_of_track")

    def test_settings_from_the_command_line(self):
        # Channel 10 comes back in; the closing End of Track moves 96 ticks on.
        ini = EMPTY_INI  # no settings of its own
        base = os.path.join(self.dir, "a.fem")
        more = os.path.join(self.dir, "b.fem")
        self.assertEqual(run("convert", self.example, base, "--ini", ini).returncode, 0)
        r = run("convert", self.example, more, "--ini", ini, "--set", "ChgSet.CH10=CHECKED",
                "--set", "outset.endtime=100")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertGreater(os.path.getsize(more), os.path.getsize(base))

    def test_usage_errors_exit_2(self):
        for args in ([], ["convert"], ["convert", "a"], ["frobnicate"],
                     ["convert", "a", "b", "--yes", "--no"],
                     ["convert", "a", "b", "--set", "ChgSet.Nope=1"],
                     ["convert", "a", "b", "--set", "VolSet.Dif_tt=1"],
                     ["convert", "a", "b", "--set", "novalue"],
                     ["convert", "a", "b", "--bogus"]):
            with self.subTest(args=args):
                r = run(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertTrue(r.stderr.startswith(b"quilmo: "), r.stderr)

    def test_help(self):
        r = run("--help")
        self.assertEqual(r.returncode, 0)
        for word in (b"convert", b"batch", b"settings", b"dump", b"--version"):
            self.assertIn(word, r.stdout)
        for args in (["convert", "--help"], ["help", "convert"]):
            r = run(*args)
            self.assertEqual(r.returncode, 0)
            for word in (b"--yes", b"--no", b"--set", b"--ini", b'"-"'):
                self.assertIn(word, r.stdout)

    def test_existing_output_is_kept_without_a_terminal_to_ask(self):
        with open(self.out, "wb") as f:
            f.write(b"keep me")
        r = run("convert", self.example, self.out)
        # Kept, as asked: no failure.
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stderr.decode(), "quilmo: %s: 出力ファイルがすでに存在します。"
                         "上書きしますか? n\n" % self.out)
        with open(self.out, "rb") as f:
            self.assertEqual(f.read(), b"keep me")
        r = run("convert", self.example, self.out, "--yes")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        with open(self.out, "rb") as f:
            self.assertEqual(f.read(4), b"MThd")

    def test_messages_are_lines_on_stderr(self):
        missing = os.path.join(self.dir, "missing.mid")
        r = run("convert", missing, self.out)
        self.assertEqual((r.returncode, r.stderr.decode()),
                         (1, "quilmo: %s: 入力ファイルを開けません: "
                             "そのようなファイルやディレクトリはありません\n" % missing))
        r = run("convert", self.example, self.example)
        self.assertEqual((r.returncode, r.stderr.decode()),
                         (1, "quilmo: %s: 入力と出力ファイル名が同じ為 無視します\n" % self.example))
        self.assertFalse(os.path.exists(self.out))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
