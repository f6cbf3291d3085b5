#!/usr/bin/python3
"""Nothing is lost, end to end on the command line: `quilmo convert` and
`quilmo batch` never change an input, leave an existing output byte for byte
unless they were allowed to replace it, end (never hang) on inputs they
cannot read, and report an output that could not be written.

    nothing_lost.py QUILMO [GROUP]

GROUP is one of the test classes below; without it every group runs. The
rights cases run as an unprivileged user when this runs as root, since root
reads and writes whatever the rights say.
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
from clitest import (  # noqa: E402
    MSG_SAME,
    MSG_INPUT,
    MSG_EXISTS,
    MSG_OUTPUT,
    MSG_WRITE,
    MSG_NOT_SMF,
    DENIED,
    IS_DIRECTORY,
    NOT_REGULAR,
    NO_ENTRY,
    NO_SPACE,
    says,
    read,
    song as notes_song,
    write,
    japanese_env,
    unprivileged_runner)

QUILMO = os.path.abspath(sys.argv[1])
TIMEOUT = 20  # seconds; a hang on a FIFO or a device fails the test


def song(notes=1):
    """A one-track file of notes on changing keys, each 5 ticks long."""
    return notes_song(notes, key=40, keys=40)


class Case(unittest.TestCase):
    """A fresh directory, the current one of every run, with song.mid."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quilmo-nothing-lost-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.song = song()
        write(self.path("song.mid"), self.song)

    def path(self, name):
        return os.path.join(self.dir, name)

    def quilmo(self, *args, runner=()):
        # No settings of its own: an empty settings file beside the test's folder.
        ini = self.dir + ".ini"
        if not os.path.exists(ini):
            open(ini, "w").close()
            self.addCleanup(os.remove, ini)
        r = subprocess.run([*runner, QUILMO, *args, "--ini", ini],
                           cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=TIMEOUT, env=japanese_env())
        return r.returncode, r.stderr.decode(), r.stdout.decode()

    def assertUntouched(self, name, data, mtime=None):
        self.assertEqual(read(self.path(name)), data, name + " changed")
        if mtime is not None:
            self.assertEqual(os.stat(self.path(name)).st_mtime_ns, mtime, name + " was written")

    def assertConverted(self, name):
        data = read(self.path(name))
        self.assertEqual(data[:4], b"MThd", name)
        self.assertEqual(data[-3:], b"\xFF\x2F\x00", name)


class ExistingFilesKept(Case):
    def test_no_keeps_the_existing_output(self):
        write(self.path("out.fem"), b"precious")
        for answer in ("--no", "-n", None):  # no terminal to ask: No
            with self.subTest(answer=answer):
                args = ["convert", "song.mid", "out.fem"] + ([answer] if answer else [])
                # Kept, as asked (--no) or without a terminal to ask: no failure.
                self.assertEqual(self.quilmo(*args),
                                 (0, "" if answer else says(MSG_EXISTS % "n", "out.fem"),
                                  ""))
                self.assertUntouched("out.fem", b"precious")
                self.assertUntouched("song.mid", self.song)

    def test_an_output_that_is_the_input_under_another_name_is_refused(self):
        os.mkdir(self.path("sub"))
        os.link(self.path("song.mid"), self.path("hard.mid"))
        os.symlink("song.mid", self.path("soft.mid"))
        os.symlink(self.dir, self.path("alias"))
        mtime = os.stat(self.path("song.mid")).st_mtime_ns
        spellings = ["./song.mid", "sub/../song.mid", self.path("song.mid"), "hard.mid",
                     "soft.mid", "alias/song.mid", "./alias/sub/../hard.mid"]
        for output in spellings:
            for answer in ("--yes", "--no"):
                with self.subTest(output=output, answer=answer):
                    # The same file by identity: no question, the same-name message.
                    code, err, _ = self.quilmo("convert", "song.mid", output, answer)
                    self.assertEqual((code, err), (1, says(MSG_SAME, "song.mid")))
                    self.assertUntouched("song.mid", self.song, mtime)
        # Byte for byte the same path: refused before anything is opened.
        self.assertEqual(self.quilmo("convert", "song.mid", "song.mid", "--yes"),
                         (1, says(MSG_SAME, "song.mid"), ""))
        self.assertUntouched("song.mid", self.song, mtime)
        self.assertTrue(os.path.samefile(self.path("hard.mid"), self.path("song.mid")))
        self.assertEqual(os.readlink(self.path("soft.mid")), "song.mid")

    def test_outputs_that_cannot_be_files_stay_what_they_are(self):
        os.mkdir(self.path("folder"))
        write(self.path("folder/inside"), b"kept")
        os.mkfifo(self.path("pipe"))  # nobody reads it: opening must not wait
        for output, reason in (("folder", IS_DIRECTORY), ("pipe", NOT_REGULAR)):
            with self.subTest(output=output):
                self.assertEqual(self.quilmo("convert", "song.mid", output, "--yes"),
                                 (1, says(MSG_OUTPUT, output, reason), ""))
        self.assertUntouched("folder/inside", b"kept")
        self.assertTrue(stat.S_ISFIFO(os.stat(self.path("pipe")).st_mode))
        self.assertUntouched("song.mid", self.song)

    def test_a_file_that_is_no_midi_file_is_read_and_left_alone(self):
        write(self.path("text.mid"), b"not a song at all")
        mtime = os.stat(self.path("text.mid")).st_mtime_ns
        self.assertEqual(self.quilmo("convert", "text.mid", "text.fem"),
                         (1, says(MSG_NOT_SMF, "text.mid"), ""))
        self.assertUntouched("text.mid", b"not a song at all", mtime)
        self.assertFalse(os.path.exists(self.path("text.fem")))


class UnreadableInputs(Case):
    """The job's message and an end, never a hang; the existing output kept."""

    def test_inputs_that_cannot_be_read(self):
        os.mkdir(self.path("folder"))
        os.mkfifo(self.path("pipe"))  # no writer will ever come
        write(self.path("out.fem"), b"precious")
        for source, reason in (("missing.mid", NO_ENTRY), ("folder", IS_DIRECTORY),
                               ("pipe", NOT_REGULAR), ("folder/", IS_DIRECTORY)):
            with self.subTest(input=source):
                self.assertEqual(self.quilmo("convert", source, "out.fem", "--yes"),
                                 (1, says(MSG_INPUT, source, reason), ""))
                self.assertUntouched("out.fem", b"precious")
        self.assertTrue(stat.S_ISFIFO(os.stat(self.path("pipe")).st_mode))


class Rights(Case):
    """Files the user may not read or write. As root the run goes through an
    unprivileged user, on a copy of the program in a world-readable
    directory."""

    def setUp(self):
        super().setUp()
        self.runner = unprivileged_runner()
        if self.runner is None:
            self.skipTest("no unprivileged user to run as")
        os.chmod(self.dir, 0o755)
        global QUILMO
        self.program = QUILMO
        copy = self.path("quilmo")
        shutil.copy(QUILMO, copy)
        os.chmod(copy, 0o755)
        QUILMO = copy
        self.addCleanup(self.restore_program)
        os.chmod(self.path("song.mid"), 0o644)
        os.mkdir(self.path("w"))
        os.chmod(self.path("w"), 0o777)

    def restore_program(self):
        global QUILMO
        QUILMO = self.program

    def run_as_user(self, *args):
        return self.quilmo(*args, runner=self.runner)

    def test_the_user_converts_where_the_rights_allow(self):
        self.assertEqual(self.run_as_user("convert", "song.mid", "w/ok.fem"), (0, "", ""))
        self.assertConverted("w/ok.fem")

    def test_an_input_without_read_rights(self):
        write(self.path("locked.mid"), self.song)
        os.chmod(self.path("locked.mid"), 0o200)
        write(self.path("w/out.fem"), b"precious")
        os.chmod(self.path("w/out.fem"), 0o666)
        self.assertEqual(self.run_as_user("convert", "locked.mid", "w/out.fem", "--yes"),
                         (1, says(MSG_INPUT, "locked.mid", DENIED), ""))
        self.assertUntouched("w/out.fem", b"precious")
        self.assertUntouched("locked.mid", self.song)

    def test_outputs_without_write_rights(self):
        write(self.path("w/readonly.fem"), b"precious")
        os.chmod(self.path("w/readonly.fem"), 0o444)
        os.mkdir(self.path("closed"))
        os.chmod(self.path("closed"), 0o555)
        self.assertEqual(self.run_as_user("convert", "song.mid", "w/readonly.fem", "--yes"),
                         (1, says(MSG_OUTPUT, "w/readonly.fem", DENIED), ""))
        self.assertUntouched("w/readonly.fem", b"precious")
        self.assertEqual(self.run_as_user("convert", "song.mid", "closed/new.fem"),
                         (1, says(MSG_OUTPUT, "closed/new.fem", DENIED), ""))
        self.assertEqual(os.listdir(self.path("closed")), [])
        self.assertUntouched("song.mid", self.song)


class WriteFailures(Case):
    """An output that cannot be written whole is reported, and a batch goes
    on with its next file."""

    def mount_small_disk(self, name):
        """A tmpfs of 16 KB at name, or a skip where mounting is not allowed."""
        os.mkdir(self.path(name))
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k,mode=0777", "quilmo-full",
                            self.path(name)], capture_output=True, timeout=TIMEOUT)
        if r.returncode != 0:
            self.skipTest("cannot mount a small file system here")
        self.addCleanup(subprocess.run, ["umount", self.path(name)], timeout=TIMEOUT)

    def test_a_full_device(self):
        self.assertEqual(self.quilmo("convert", "song.mid", "/dev/full", "--yes"),
                         (1, says(MSG_WRITE, "/dev/full", NO_SPACE), ""))
        self.assertUntouched("song.mid", self.song)

    def test_a_full_file_system(self):
        self.mount_small_disk("small")
        big = song(4000)  # some 32 KB of output
        write(self.path("big.mid"), big)
        self.assertEqual(self.quilmo("convert", "big.mid", "small/big.fem"),
                         (1, says(MSG_WRITE, "small/big.fem", NO_SPACE), ""))
        self.assertUntouched("big.mid", big)
        # A failed job leaves nothing behind, so the disk is free again: a
        # small song still goes there.
        self.assertEqual(os.listdir(self.path("small")), [])
        self.assertEqual(self.quilmo("convert", "song.mid", "small/song.fem"), (0, "", ""))
        self.assertConverted("small/song.fem")

    def batch(self, *paths):
        return self.quilmo("batch", *paths, "--yes", "--set", "OutSet.SecName=.fem")

    def test_the_batch_goes_on_after_a_failed_write(self):
        os.mkdir(self.path("d1"))
        os.mkdir(self.path("d2"))
        write(self.path("d1/a.mid"), self.song)
        write(self.path("d2/b.mid"), self.song)
        os.symlink("/dev/full", self.path("d1/a.fem"))  # a.mid's output goes to a full device
        self.assertEqual(self.batch("d2/b.mid", "d1/a.mid"),
                         (1, says(MSG_WRITE, "d1/a.fem", NO_SPACE) +
                          "quilmo: 変換 1, スキップ 0, 失敗 1\n",
                          "d1/a.mid -> d1/a.fem: 変換しませんでした\n"
                          "d2/b.mid -> d2/b.fem: 変換しました\n"))
        self.assertConverted("d2/b.fem")
        self.assertUntouched("d1/a.mid", self.song)
        self.assertUntouched("d2/b.mid", self.song)

    def test_the_batch_goes_on_after_the_disk_filled_up(self):
        self.mount_small_disk("d1")
        write(self.path("d1/a.mid"), self.song)
        os.mkdir(self.path("d2"))
        write(self.path("d2/b.mid"), self.song)
        # Fill the small disk up to the last byte.
        fd = os.open(self.path("d1/filler"), os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(fd, b"\0" * 512) > 0:
                pass
        except OSError:
            pass
        os.close(fd)
        self.assertEqual(self.batch("d1/a.mid", "d2/b.mid"),
                         (1, says(MSG_WRITE, "d1/a.fem", NO_SPACE) +
                          "quilmo: 変換 1, スキップ 0, 失敗 1\n",
                          "d1/a.mid -> d1/a.fem: 変換しませんでした\n"
                          "d2/b.mid -> d2/b.fem: 変換しました\n"))
        self.assertConverted("d2/b.fem")
        self.assertEqual(sorted(os.listdir(self.path("d1"))), ["a.mid", "filler"])
        self.assertUntouched("d1/a.mid", self.song)


if __name__ == "__main__":
    groups = sys.argv[2:]
    unittest.main(argv=[sys.argv[0], "-v", *groups])
