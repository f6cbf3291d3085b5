#!/usr/bin/python3
"""Nothing is lost when runs overlap, are killed or run out of memory, end
to end on the command line:

- eight batches at once in one folder, round after round: every setting of
  the settings file kept, every number handed out once, readers beside them
  never seeing a half-written file;
- a conversion killed at random moments: the output is the old file or the
  complete new one, never anything else, and at most a temporary file stays;
- two conversions to one output at once: one complete song;
- no memory (a limit on the address space) and an input too large to hold
  (a sparse file): the message, status 1, the old output kept, a batch going
  on with its next file, its report and TopName;
- paths that do not fit, a closed standard output, settings files that
  cannot be written or read.

    runs_overlap.py QUILMO [GROUP]
"""
import os
import random
import re
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
from clitest import (  # noqa: E402
    MSG_NO_MEMORY,
    DENIED,
    NO_ENTRY,
    NOT_REGULAR,
    says,
    read,
    smf,
    song,
    vlq,
    write,
    japanese_env,
    english_env,
    made_user,
    unprivileged_runner)

QUILMO = os.path.abspath(sys.argv[1])
TIMEOUT = 60


def big_song(megabytes, tracks=16, shift=0):
    """Some megabytes of notes on every channel, in tracks of equal size."""
    per = megabytes * 1024 * 1024 // tracks
    bodies = []
    for t in range(tracks):
        ch = t % 16
        unit = b"".join(vlq(3 + (i % 5)) + bytes([0x90 | ch, 40 + (i * 7 + t + shift) % 40, 64 + i % 60]) +
                        vlq(2) + bytes([0x80 | ch, 40 + (i * 7 + t + shift) % 40, 0]) for i in range(64))
        bodies.append(unit * (per // len(unit)) + b"\x00\xFF\x2F\x00")
    return smf(*bodies)


def temporaries(directory):
    return [n for n in os.listdir(directory) if ".quilmo-tmp-" in n]


class Case(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quilmo-overlap-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        # "No settings": an empty settings file beside the folder (a missing
        # one is said on stderr).
        self.none = self.dir + "-none.ini"
        write(self.none, b"")
        self.addCleanup(os.remove, self.none)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def run_quilmo(self, *args, **kw):
        kw.setdefault("capture_output", True)
        kw.setdefault("env", japanese_env())
        r = subprocess.run([QUILMO, *args], cwd=self.dir, stdin=subprocess.DEVNULL,
                           timeout=TIMEOUT, **kw)
        return r

    def start(self, *args, **kw):
        kw.setdefault("env", japanese_env())
        return subprocess.Popen([QUILMO, *args], cwd=self.dir, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)

    def convert_to_bytes(self, source, *settings):
        """The complete conversion of source, made once, unhurried."""
        out = self.path(".expected.fem")
        ini = () if "--ini" in settings else ("--ini", self.none)
        r = self.run_quilmo("convert", source, out, "--yes", *ini, *settings)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        data = read(out)
        os.remove(out)
        return data


# Every setting with a value other than its default, so that a batch that
# read a part of the file, or none, is seen in what it wrote.
FULL_INI = ("[OutSet]\r\nTopName=AB000\r\nSecName=.fem\r\nOutDir=\r\nSortNul=UNCHECKED\r\n"
            "SortUp=CHECKED\r\nSortDwn=UNCHECKED\r\nEndTime=7\r\n"
            "[ChgSet]\r\n" + "".join("CH%02d=CHECKED\r\n" % n for n in range(1, 17)) +
            "EndT_F=UNCHECKED\r\nDif_tt=41\r\nDif_del=29\r\nDif_max=3999\r\nDif_min=99\r\n"
            "Dif_vol=111\r\nDif_ch=5\r\n"
            "[VolSet]\r\n" + "".join("CH%02d=CHECKED\r\n" % n for n in range(1, 17)) +
            "CH_FM=CHECKED\r\n" + "".join("CH%02dV=%d\r\n" % (n, 150 + n) for n in range(1, 17)) +
            "CH_VM=90\r\nCH_BPH=UNCHECKED\r\nCH_MUL=UNCHECKED\r\n"
            "[MainSet]\r\nXpos=12\r\nYpos=34\r\n")


class OverlappingBatches(Case):
    BATCHES = 8
    ROUNDS = 40

    def test_batches_at_once_keep_every_setting_and_hand_out_each_number_once(self):
        ini = self.path("quilmo.ini")
        write(ini, FULL_INI)
        write(self.path("x.mid"), song(3))
        first = self.run_quilmo("settings")
        want_settings = first.stdout.decode()
        # The file's CH10=CHECKED, which every run reads as UNCHECKED, is said.
        want_err = first.stderr.decode()
        self.assertIn("Dif_ch=5", want_settings)
        expected = None
        numbers = []
        started = time.monotonic()
        for round_ in range(self.ROUNDS):
            batches = [self.start("batch", "x.mid", "--yes") for _ in range(self.BATCHES)]
            # Readers beside the batches see the whole file, never defaults.
            readers = [self.start("settings") for _ in range(2)]
            for p in readers:
                out, err = p.communicate(timeout=TIMEOUT)
                self.assertEqual((p.returncode, out.decode(), err.decode()),
                                 (0, want_settings.replace("TopName=AB000", "TopName=" + re.search(
                                     r"TopName=(\w+)", out.decode()).group(1)), want_err))
            for p in batches:
                out, err = p.communicate(timeout=TIMEOUT)
                self.assertEqual(p.returncode, 0, err.decode())
                m = re.fullmatch(r"x\.mid -> AB(\d{3})x\.fem: 変換しました\n", out.decode())
                self.assertIsNotNone(m, out.decode())
                numbers.append(int(m.group(1)))
            if expected is None:
                expected = self.convert_to_bytes("x.mid", "--ini", ini)
        took = time.monotonic() - started
        total = self.BATCHES * self.ROUNDS
        self.assertEqual(sorted(numbers), list(range(total)), "numbers handed out twice or lost")
        # Every other setting as it was; TopName the next number.
        self.assertEqual(read(ini).decode(), FULL_INI.replace("AB000", "AB%03d" % total))
        # Each batch converted with the file's settings (output channel 5 ...).
        for n in range(total):
            self.assertEqual(read(self.path("AB%03dx.fem" % n)), expected, "AB%03dx.fem" % n)
        self.assertEqual(temporaries(self.dir), [])
        print("\n%d batches, %d at a time, in %.1f s" % (total, self.BATCHES, took),
              file=sys.stderr)


def sanitized():
    """A sanitizer's shadow memory does not fit under an address-space limit."""
    with open(QUILMO, "rb") as f:
        data = f.read()
    return b"__asan_init" in data or b"__tsan_init" in data


class KilledConversions(Case):
    # A sanitized conversion of the big song takes ten times as long: fewer
    # kills there keep the run inside its time, and the host build still
    # strikes a hundred times.
    KILLS = 30 if sanitized() else 100

    def test_a_kill_at_any_moment_leaves_the_old_output_or_the_new_one(self):
        write(self.path("big.mid"), big_song(12))
        old = song(2)
        new = self.convert_to_bytes("big.mid")
        out = self.path("out.fem")
        # How long a whole run takes, to spread the kills over it: the
        # longest of three, and the kills reach half as far again, so that a
        # loaded machine (other tests at once) still sees kills after the
        # rename.
        duration = 0.0
        for _ in range(3):
            write(out, old)
            t = time.monotonic()
            self.assertEqual(self.run_quilmo("convert", "big.mid", "out.fem", "--yes").returncode, 0)
            duration = max(duration, time.monotonic() - t)
            self.assertEqual(read(out), new)
        rng = random.Random(1234)
        seen = {"old": 0, "new": 0}
        for i in range(self.KILLS):
            write(out, old)
            p = self.start("convert", "big.mid", "out.fem", "--yes")
            time.sleep(rng.uniform(0, duration * 1.5))
            p.send_signal(signal.SIGKILL)
            p.communicate(timeout=TIMEOUT)
            data = read(out)
            self.assertTrue(data in (old, new),
                            "kill %d left %d bytes of something else" % (i, len(data)))
            seen["old" if data == old else "new"] += 1
            left = temporaries(self.dir)
            self.assertLessEqual(len(left), 1, left)
            for name in left:
                os.remove(self.path(name))
        self.assertEqual(sorted(os.listdir(self.dir)), ["big.mid", "out.fem"])
        # The kills are spread over the whole run: some strike before the
        # rename and some after it, or the test proved nothing.
        self.assertGreater(seen["old"], 0, "no kill struck before the output was replaced")
        self.assertGreater(seen["new"], 0, "no kill struck after the output was replaced")
        print("\n%d kills over %.2f s runs: %d left the old output, %d the new one" %
              (self.KILLS, duration, seen["old"], seen["new"]), file=sys.stderr)

    def test_a_batch_killed_at_any_moment_leaves_the_settings_file_whole(self):
        ini = self.path("quilmo.ini")
        write(ini, FULL_INI)
        write(self.path("x.mid"), song(3))
        rng = random.Random(99)
        for i in range(50):
            p = self.start("batch", "x.mid", "--yes")
            time.sleep(rng.uniform(0, 0.02))
            p.send_signal(signal.SIGKILL)
            p.communicate(timeout=TIMEOUT)
            text = read(ini).decode()
            top = re.search(r"TopName=AB(\d{3})\r\n", text)
            self.assertIsNotNone(top, "kill %d: %r" % (i, text[:80]))
            self.assertEqual(text, FULL_INI.replace("AB000", "AB" + top.group(1)), "kill %d" % i)

    def batch_of_songs(self, count, notes):
        """count songs and an old output for each in out/, the batch's
        arguments, and what each output holds once converted."""
        names = ["s%02d.mid" % n for n in range(count)]
        os.makedirs(self.path("out"))
        for n, name in enumerate(names):
            write(self.path(name), song(notes + n, key=40 + n % 40))
        args = ["batch", *names, "--yes", "--ini", self.none,
                "--set", "OutSet.OutDir=out", "--set", "OutSet.SecName=.fem"]
        new = {n[:-4] + ".fem": self.convert_to_bytes(n, "--set", "OutSet.SecName=.fem")
               for n in names}
        return args, new

    def test_a_batch_killed_at_any_moment_leaves_each_output_old_or_new(self):
        args, new = self.batch_of_songs(40, 4000)
        old = song(2)
        rng = random.Random(7)
        for jobs in ("1", "4"):
            t = time.monotonic()
            self.assertEqual(self.run_quilmo(*args, "--jobs", jobs).returncode, 0)
            duration = time.monotonic() - t
            seen = {"old": 0, "new": 0}
            for i in range(30):
                for name in new:
                    write(self.path("out", name), old)
                p = self.start(*args, "--jobs", jobs)
                time.sleep(rng.uniform(0, duration * 1.1))
                p.send_signal(signal.SIGKILL)
                p.communicate(timeout=TIMEOUT)
                for name, data in new.items():
                    got = read(self.path("out", name))
                    self.assertIn(got, (old, data), "jobs %s kill %d: %s" % (jobs, i, name))
                    seen["old" if got == old else "new"] += 1
                for name in temporaries(self.path("out")):
                    os.remove(self.path("out", name))
            print("\njobs %s: 30 kills over %.2f s batches: %d outputs old, %d new" %
                  (jobs, duration, seen["old"], seen["new"]), file=sys.stderr)

    def test_an_interrupted_batch_removes_its_temporary_files(self):
        args, new = self.batch_of_songs(12, 40000)
        old = song(2)
        rng = random.Random(16)
        t = time.monotonic()
        self.assertEqual(self.run_quilmo(*args, "--jobs", "4").returncode, 0)
        duration = time.monotonic() - t
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            for jobs in ("1", "4"):
                for i in range(6):
                    for name in new:
                        write(self.path("out", name), old)
                    p = self.start(*args, "--jobs", jobs)
                    time.sleep(rng.uniform(0, duration))
                    p.send_signal(sig)
                    p.communicate(timeout=TIMEOUT)
                    what = "%s jobs %s round %d" % (sig.name, jobs, i)
                    self.assertIn(p.returncode, (-sig, 0), what)
                    self.assertEqual(temporaries(self.path("out")), [], what)
                    self.assertEqual(temporaries(self.dir), [], what)
                    for name, data in new.items():
                        self.assertIn(read(self.path("out", name)), (old, data), what)

    def test_a_temporary_file_older_than_a_day_goes_with_the_next_run_there(self):
        write(self.path("x.mid"), song(3))
        os.makedirs(self.path("out"))
        os.makedirs(self.path("elsewhere"))
        day = 24 * 60 * 60
        ages = {"out/.x.fem.quilmo-tmp-Ab3dE9": 2 * day, "out/.quilmo-tmp-zzzzzz": day + 60,
                "out/.y.fem.quilmo-tmp-QQQQQQ": day - 600, "out/.x.fem.quilmo-tmp-short": 2 * day,
                "out/x.fem.quilmo-tmp-Ab3dE9": 2 * day, "elsewhere/.x.fem.quilmo-tmp-Ab3dE9": 2 * day}
        now = time.time()
        for name, age in ages.items():
            write(self.path(name), b"left by a killed run")
            os.utime(self.path(name), (now - age, now - age))
        r = self.run_quilmo("batch", "x.mid", "--yes", "--ini", self.none,
                            "--set", "OutSet.OutDir=out", "--set", "OutSet.SecName=.fem")
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        left = sorted(n for n in ages if os.path.exists(self.path(n)))
        self.assertEqual(left, ["elsewhere/.x.fem.quilmo-tmp-Ab3dE9",
                                "out/.x.fem.quilmo-tmp-short", "out/.y.fem.quilmo-tmp-QQQQQQ",
                                "out/x.fem.quilmo-tmp-Ab3dE9"])

    def test_two_conversions_to_one_output_leave_one_complete_song(self):
        write(self.path("a.mid"), big_song(6))
        write(self.path("b.mid"), big_song(3, shift=3))
        a, b = self.convert_to_bytes("a.mid"), self.convert_to_bytes("b.mid")
        self.assertNotEqual(a, b)
        for i in range(10):
            # The small song starts a little later, so that the large one
            # may be written first and the small one over its start.
            runs = [self.start("convert", "a.mid", "out.fem", "--yes")]
            time.sleep(0.005 * i)
            runs.append(self.start("convert", "b.mid", "out.fem", "--yes"))
            for p in runs:
                p.communicate(timeout=TIMEOUT)
                self.assertEqual(p.returncode, 0)
            data = read(self.path("out.fem"))
            self.assertTrue(data in (a, b), "round %d: %d bytes of a mix" % (i, len(data)))
            self.assertEqual(temporaries(self.dir), [])


def limit_memory(kilobytes):
    def apply():
        resource.setrlimit(resource.RLIMIT_AS, (kilobytes * 1024, kilobytes * 1024))
    return apply


class OutOfMemory(Case):
    def setUp(self):
        super().setUp()
        self.limited = not sanitized()

    def test_no_memory_is_a_message_and_keeps_the_old_output(self):
        if not self.limited:
            self.skipTest("a sanitizer build cannot run under a memory limit")
        write(self.path("big.mid"), big_song(100))
        write(self.path("out.fem"), b"precious")
        r = self.run_quilmo("convert", "big.mid", "out.fem", "--yes", "--ini", self.none,
                            preexec_fn=limit_memory(300000))
        self.assertEqual((r.returncode, r.stderr.decode()), (1, says(MSG_NO_MEMORY, "big.mid")))
        self.assertEqual(read(self.path("out.fem")), b"precious")
        self.assertEqual(temporaries(self.dir), [])

    def test_a_batch_goes_on_reports_and_saves_its_number(self):
        if not self.limited:
            self.skipTest("a sanitizer build cannot run under a memory limit")
        write(self.path("a.mid"), big_song(100))
        write(self.path("b.mid"), song(2))
        write(self.path("quilmo.ini"), "[OutSet]\r\nTopName=AB010\r\nSecName=.fem\r\n")
        r = self.run_quilmo("batch", "a.mid", "b.mid", preexec_fn=limit_memory(300000))
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode(), says(MSG_NO_MEMORY, "a.mid") +
                         "quilmo: 変換 1, スキップ 0, 失敗 1\n")
        self.assertEqual(r.stdout.decode(), "a.mid -> AB010a.fem: 変換しませんでした\n"
                                            "b.mid -> AB011b.fem: 変換しました\n")
        self.assertFalse(os.path.exists(self.path("AB010a.fem")))
        self.assertEqual(read(self.path("AB011b.fem"))[:4], b"MThd")
        self.assertIn(b"TopName=AB012\r\n", read(self.path("quilmo.ini")))


class HugeInput(Case):
    def test_an_input_too_large_to_hold_is_refused_before_it_is_read(self):
        # 100 GB, nearly all of it a hole: a header, one track claiming 4 GB.
        with open(self.path("huge.mid"), "wb") as f:
            f.write(b"MThd" + struct.pack(">IHHH", 6, 1, 1, 480) + b"MTrk" +
                    struct.pack(">I", 0xFFFFFFF0))
            f.truncate(100 * 1024 ** 3)
        write(self.path("out.fem"), b"precious")
        # 65,535 tracks announced: past the track limit, said with the count.
        write(self.path("many.mid"), b"MThd" + struct.pack(">IHHH", 6, 1, 0xFFFF, 480) +
              b"MTrk" + struct.pack(">I", 4) + b"\x00\xFF\x2F\x00")
        # Every command says each limit in the same words, status 1.
        too_large = "quilmo: huge.mid: 1 GiB を超えるため読みません"
        many = "quilmo: %s: トラックオーバー!!: 65535 トラック (最大 64)"
        batch = ("--yes", "--ini", self.none, "--set", "OutSet.SecName=.fem")
        cases = [(("convert", "huge.mid", "out.fem", "--yes", "--ini", self.none), too_large),
                 (("batch", "huge.mid") + batch, too_large),
                 (("roll", "huge.mid", "out.svg", "--ini", self.none), too_large),
                 (("dump", "huge.mid"), too_large),
                 (("convert", "many.mid", "out.fem", "--yes", "--ini", self.none),
                  many % "many.mid"),
                 (("convert", "-", "-", "--ini", self.none), many % "標準入力"),
                 (("batch", "many.mid") + batch, many % "many.mid"),
                 (("roll", "many.mid", "out.svg", "--ini", self.none), many % "many.mid")]
        for args, line in cases:
            with self.subTest(args=" ".join(args)), open(self.path("many.mid"), "rb") as song:
                t = time.monotonic()
                r = subprocess.run([QUILMO, *args], cwd=self.dir, stdin=song,
                                   capture_output=True, timeout=TIMEOUT, env=japanese_env())
                self.assertLess(time.monotonic() - t, 5, "the file was read")
                self.assertEqual((r.returncode, r.stderr.decode().splitlines()[0]), (1, line))
                self.assertEqual(read(self.path("out.fem")), b"precious")
                self.assertFalse(os.path.exists(self.path("out.svg")))


class PathsAndPipes(Case):
    def test_a_settings_path_longer_than_259_bytes_is_refused_not_cut(self):
        long_dir = self.path(*(["d" * 50] * 6))
        os.makedirs(long_dir)
        ini = os.path.join(long_dir, "quilmo.ini")
        write(self.path("a.mid"), song())
        cut = ini[:259]
        for command in (["settings"], ["batch", "a.mid"], ["convert", "a.mid", "a.fem"]):
            with self.subTest(command=command[0]):
                r = self.run_quilmo(*command, "--ini", ini, "--set", "OutSet.TopName=AB001")
                self.assertEqual(r.returncode, 2)
                self.assertIn("パスが 259 バイトを超えます", r.stderr.decode())
                self.assertFalse(os.path.exists(cut))
                self.assertFalse(os.path.exists(ini))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.mid", "d" * 50])
        # A current directory too deep for the quilmo.ini it holds: the same.
        # Without one there, the user's settings file serves.
        r = subprocess.run([QUILMO, "settings"], cwd=long_dir, capture_output=True,
                           timeout=TIMEOUT)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        write(ini, "[ChgSet]\r\nDif_tt=40\r\n")
        r = subprocess.run([QUILMO, "settings"], cwd=long_dir, capture_output=True,
                           timeout=TIMEOUT)
        self.assertEqual(r.returncode, 2)
        self.assertIn("too long for quilmo.ini", r.stderr.decode())

    def test_a_closed_standard_output_costs_the_report_only(self):
        write(self.path("quilmo.ini"), "[OutSet]\r\nTopName=AB100\r\nSecName=.fem\r\n")
        names = []
        for i in range(30):
            names.append("s%02d.mid" % i)
            write(self.path(names[-1]), song())
        # The reader has gone before the first line.
        read_end, write_end = os.pipe()
        os.close(read_end)
        r = subprocess.run([QUILMO, "batch", *names], cwd=self.dir, stdout=write_end,
                           stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=TIMEOUT,
                           env=english_env())
        os.close(write_end)
        # The batch is done, then ends quietly as cat would: by SIGPIPE.
        self.assertEqual((r.returncode, r.stderr.decode()),
                         (-signal.SIGPIPE, "quilmo: 30 converted, 0 skipped, 0 failed\n"))
        self.assertIn(b"TopName=AB130\r\n", read(self.path("quilmo.ini")))
        # As a shell runs it: the first line, and the whole batch done.
        r = subprocess.run("%s batch %s | head -n 1" % (QUILMO, " ".join(names)), shell=True,
                           cwd=self.dir, capture_output=True, stdin=subprocess.DEVNULL,
                           timeout=TIMEOUT, env=english_env())
        self.assertEqual(r.stdout.decode(), "s00.mid -> AB130s00.fem: converted\n")
        self.assertIn(b"TopName=AB160\r\n", read(self.path("quilmo.ini")))
        self.assertTrue(os.path.exists(self.path("AB159s29.fem")))


MSG_NOT_SAVED = "設定ファイルを保存できません"


class UnwritableSettings(Case):
    """A settings file that cannot be written is said once, status 1; the
    file stays as it was; a UTF-16 file is said to be unread. A batch whose
    numbers cannot be reserved there converts nothing."""

    def batch(self, ini, runner=()):
        return subprocess.run([*runner, QUILMO, "batch", "a.mid", "--yes", "--ini", ini,
                               "--set", "OutSet.TopName=AB005", "--set", "OutSet.SecName=.fem"],
                              cwd=self.dir, capture_output=True, stdin=subprocess.DEVNULL,
                              timeout=TIMEOUT, env=japanese_env())

    def setUp(self):
        super().setUp()
        write(self.path("a.mid"), song())
        os.chmod(self.dir, 0o777)
        os.chmod(self.path("a.mid"), 0o644)

    def test_files_that_cannot_be_written(self):
        os.mkdir(self.path("folder"))
        os.mkfifo(self.path("pipe"))  # nobody writes it: reading must not wait
        # A directory named by --ini cannot be a settings file: a usage error,
        # before anything is converted.
        r = self.batch("folder")
        self.assertEqual(r.returncode, 2)
        self.assertIn("folder", r.stderr.decode())
        self.assertEqual(r.stdout.decode(), "")
        for ini, reason in (("pipe", NOT_REGULAR), ("missing/quilmo.ini", NO_ENTRY)):
            with self.subTest(ini=ini):
                r = self.batch(ini)
                self.assertEqual((r.returncode, r.stdout.decode()), (1, ""))
                self.assertTrue(r.stderr.decode().endswith(says(MSG_NOT_SAVED, ini, reason)))
                self.assertEqual(r.stderr.decode().count(MSG_NOT_SAVED), 1)
                self.assertFalse(os.path.exists(self.path("AB005a.fem")))
        self.assertTrue(stat.S_ISFIFO(os.stat(self.path("pipe")).st_mode))
        self.assertEqual(os.listdir(self.path("folder")), [])
        self.assertFalse(os.path.exists(self.path("missing")))

    def test_a_read_only_file(self):
        runner = unprivileged_runner()
        if runner is None:
            self.skipTest("no unprivileged user to run as")
        if runner:
            shutil.copy(QUILMO, self.path("quilmo"))
            os.chmod(self.path("quilmo"), 0o755)
        before = "[OutSet]\r\nTopName=AB001\r\n"
        write(self.path("ro.ini"), before)
        os.chmod(self.path("ro.ini"), 0o444)
        program = self.path("quilmo") if runner else QUILMO
        r = subprocess.run([*runner, program, "batch", "a.mid", "--ini", "ro.ini",
                            "--set", "OutSet.SecName=.fem"], cwd=self.dir, capture_output=True,
                           stdin=subprocess.DEVNULL, timeout=TIMEOUT, env=japanese_env())
        self.assertEqual((r.returncode, r.stdout, r.stderr.decode()),
                         (1, b"", says(MSG_NOT_SAVED, "ro.ini", DENIED)))
        self.assertFalse(os.path.exists(self.path("AB001a.fem")))
        self.assertEqual(read(self.path("ro.ini")).decode(), before)
        self.assertEqual(temporaries(self.dir), [])

    def test_no_number_is_used_before_its_reservation_is_saved(self):
        # As a second user: another user's quilmo.ini in a sticky folder
        # open to all (no rename over it, whatever its mode), and a
        # configuration home in a folder the user cannot write. Each batch
        # converts nothing, so that the next one cannot give its numbers
        # again.
        _, runner = made_user(self)
        shutil.copy(QUILMO, self.path("quilmo"))
        os.chmod(self.path("quilmo"), 0o755)
        shared, closed = self.path("shared"), self.path("closed")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        os.mkdir(closed)
        os.chmod(closed, 0o755)
        write(os.path.join(shared, "a.mid"), song())
        before = "[OutSet]\r\nTopName=AB001\r\nSecName=.fem\r\n"
        ini = os.path.join(shared, "quilmo.ini")
        cases = [("shared 0644", shared, {}, ini, 0o644),
                 ("shared 0666", shared, {}, ini, 0o666),
                 ("config home", self.dir, {"XDG_CONFIG_HOME": closed},
                  os.path.join(closed, "quilmo", "quilmo.ini"), None)]
        for what, cwd, variables, used, mode in cases:
            with self.subTest(what):
                if mode is not None:
                    write(ini, before)
                    os.chmod(ini, mode)
                env = english_env()
                env.update(variables)
                r = subprocess.run([*runner, self.path("quilmo"), "batch", "a.mid", "--yes",
                                    "--set", "OutSet.TopName=AB001", "--set",
                                    "OutSet.SecName=.fem"],
                                   cwd=cwd, capture_output=True, stdin=subprocess.DEVNULL,
                                   timeout=TIMEOUT, env=env)
                self.assertEqual((r.returncode, r.stdout, r.stderr.decode()),
                                 (1, b"", "quilmo: %s: cannot save the settings file: "
                                  "Permission denied\n" % used))
                self.assertFalse(os.path.exists(os.path.join(cwd, "AB001a.fem")))
                self.assertEqual(temporaries(cwd), [])
        self.assertEqual(read(ini).decode(), before)
        self.assertEqual(os.listdir(closed), [])

    def test_a_utf16_file_is_said_to_be_unread_and_is_not_written_over(self):
        text = "\ufeff[OutSet]\r\nTopName=AB001\r\n[ChgSet]\r\nDif_ch=3\r\n".encode("utf-16-le")
        write(self.path("wide.ini"), text)
        r = self.run_quilmo("settings", "--ini", "wide.ini")
        self.assertEqual(r.returncode, 0)
        self.assertIn("UTF-16", r.stderr.decode())
        self.assertIn("Dif_ch=1\n", r.stdout.decode())  # the default: the file was not read
        r = self.batch("wide.ini")
        self.assertEqual((r.returncode, r.stdout), (1, b""))
        self.assertTrue(r.stderr.decode().endswith(
            says(MSG_NOT_SAVED, "wide.ini", "UTF-16 のテキストには書き込みません")))
        self.assertEqual(read(self.path("wide.ini")), text)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[2:]])
