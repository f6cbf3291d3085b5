#!/usr/bin/python3
"""The settings file's lock (flock on the file's folder), against a second
holder in another process: a batch waits for a lock held exclusive or
shared, says so once after a second, and goes on when it is given up; it
holds the lock only around reading and saving TopName, never while a file
converts; and it gives it up on every way out: success, a failure, a
signal.

    settings_lock_test.py QUILMO SEAM"""
import fcntl
import os
import signal
import subprocess
import tempfile
import threading
import time

import seam  # first: it finds clitest
import clitest

INI = "[OutSet]\r\nTopName=AB001\r\nSecName=.fem\r\n"
TIMEOUT = 30  # seconds for anything awaited


class Lines:
    """The lines of a stream as they come, with the time each came."""

    def __init__(self, stream):
        self.lines = []
        self.changed = threading.Condition()
        self.thread = threading.Thread(target=self.read, args=(stream,), daemon=True)
        self.thread.start()

    def read(self, stream):
        for line in stream:
            with self.changed:
                self.lines.append((time.monotonic(), line.decode().rstrip("\n")))
                self.changed.notify_all()
        with self.changed:
            self.lines.append((time.monotonic(), None))  # the end
            self.changed.notify_all()

    def await_line(self, text):
        """When the line came; None when the stream ended without it."""
        with self.changed:
            self.changed.wait_for(lambda: any(line in (text, None) for _, line in self.lines),
                                  timeout=TIMEOUT)
            return next((at for at, line in self.lines if line == text), None)

    def all(self):
        self.thread.join(TIMEOUT)
        return [line for _, line in self.lines if line is not None]


class Lock(clitest.ScratchDir):
    def setUp(self):
        super().setUp()
        work = tempfile.TemporaryDirectory(prefix="quilmo-lock-")
        self.addCleanup(work.cleanup)
        self.log = os.path.join(work.name, "fired")
        self.gate = os.path.join(work.name, "gate")
        self.write("a.mid", clitest.SONG)
        self.write("conf/q.ini", INI)
        self.waiting = "quilmo: " + seam.english("LockWaiting")

    def hold(self, kind):
        """The settings folder locked by this process (kind LOCK_EX or
        LOCK_SH) without waiting; None when another holds it."""
        fd = os.open(self.path("conf"), os.O_RDONLY | os.O_DIRECTORY)
        try:
            fcntl.flock(fd, kind | fcntl.LOCK_NB)
        except BlockingIOError:
            os.close(fd)
            return None
        return fd

    def assertFree(self):
        fd = self.hold(fcntl.LOCK_EX)
        self.assertIsNotNone(fd, "the settings lock is still held")
        os.close(fd)

    def start(self, *files, rules=""):
        with open(self.gate, "w"):
            pass
        p = subprocess.Popen([clitest.QUILMO, "batch", *files, "--yes", "--ini", "conf/q.ini"],
                             cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE,
                             env=seam.environment(rules, self.log, gate=self.gate))
        self.addCleanup(p.stderr.close)
        self.addCleanup(p.stdout.close)
        self.addCleanup(lambda: p.poll() is None and (p.kill(), p.wait()))
        self.addCleanup(lambda: os.path.exists(self.gate) and os.remove(self.gate))
        return p, Lines(p.stderr)

    def await_fault(self, p):
        """Until the seam's fault fired (the run then stalls where it stands)."""
        deadline = time.monotonic() + TIMEOUT
        while not seam.fired(self.log):
            self.assertIsNone(p.poll(), "the run ended before its fault")
            self.assertLess(time.monotonic(), deadline, "the fault never fired")
            time.sleep(0.01)

    def finish(self, p, lines):
        out = p.stdout.read().decode()
        p.wait(TIMEOUT)
        return p.returncode, out, lines.all()

    def test_a_lock_held_by_another_holds_the_batch_until_it_is_given_up(self):
        # A shared lock of another must hold it too: the batch's lock is
        # exclusive.
        for kind in (fcntl.LOCK_EX, fcntl.LOCK_SH):
            with self.subTest("exclusive" if kind == fcntl.LOCK_EX else "shared"):
                if os.path.exists(self.path("AB001a.fem")):
                    os.remove(self.path("AB001a.fem"))
                self.write("conf/q.ini", INI)
                fd = self.hold(kind)
                begun = time.monotonic()
                p, lines = self.start("a.mid")
                said = lines.await_line(self.waiting)
                self.assertIsNotNone(said, "the batch never waited")
                self.assertGreaterEqual(said - begun, 1.0)
                # Nothing read, reserved or converted meanwhile.
                self.assertIsNone(p.poll())
                self.assertEqual(self.read("conf/q.ini").decode(), INI)
                self.assertFalse(os.path.exists(self.path("AB001a.fem")))
                os.close(fd)
                code, out, err = self.finish(p, lines)
                self.assertEqual((code, out), (0, "a.mid -> AB001a.fem: converted\n"), err)
                self.assertEqual(err, [self.waiting, "quilmo: 1 converted, 0 skipped, 0 failed"])
                self.assertIn("TopName=AB002\r\n", self.read("conf/q.ini").decode())
                self.assertFree()

    def test_the_lock_is_free_while_a_file_converts_and_taken_again_to_save(self):
        fd = self.hold(fcntl.LOCK_EX)
        p, lines = self.start("a.mid", rules="write@*/.AB001a.fem.quilmo-tmp-*:1:STALL")
        self.assertIsNotNone(lines.await_line(self.waiting), "the batch never waited")
        os.close(fd)
        self.await_fault(p)
        # The number is reserved and the lock given up before the conversion.
        self.assertIn("TopName=AB002\r\n", self.read("conf/q.ini").decode())
        fd = self.hold(fcntl.LOCK_EX)
        self.assertIsNotNone(fd, "the batch holds the lock while a file converts")
        os.remove(self.gate)
        # The output lands; the save after it waits for this lock.
        deadline = time.monotonic() + TIMEOUT
        while not os.path.exists(self.path("AB001a.fem")) and time.monotonic() < deadline:
            time.sleep(0.01)
        time.sleep(1.5)
        self.assertIsNone(p.poll(), "the save did not wait for the lock")
        os.close(fd)
        code, out, err = self.finish(p, lines)
        self.assertEqual((code, out), (0, "a.mid -> AB001a.fem: converted\n"), err)
        # One wait said, however many the batch had.
        self.assertEqual(err, [self.waiting, "quilmo: 1 converted, 0 skipped, 0 failed"])
        self.assertFree()

    def test_every_way_out_gives_the_lock_up(self):
        ways = [
            # name, files, the seam's rules, status
            ("success", ["a.mid"], "", 0),
            ("a file that fails", ["a.mid"], "rename@*/.AB001a.fem.quilmo-tmp-*:1:EIO", 1),
            ("a save that fails", ["a.mid"], "flush@*/.q.ini.quilmo-tmp-*:1+:EIO", 1),
            ("a signal while it holds the lock", ["a.mid"],
             "flush@*/.q.ini.quilmo-tmp-*:1:STALL", -signal.SIGTERM),
            ("a signal while a file converts", ["a.mid"],
             "write@*/.AB001a.fem.quilmo-tmp-*:1:STALL", -signal.SIGINT),
        ]
        for name, files, rules, status in ways:
            with self.subTest(name):
                self.write("conf/q.ini", INI)
                p, lines = self.start(*files, rules=rules)
                if status < 0:
                    self.await_fault(p)
                    held = self.hold(fcntl.LOCK_EX)
                    # Stalled in the save, the batch holds the lock; in the
                    # conversion it does not.
                    self.assertEqual(held is None, status == -signal.SIGTERM)
                    if held is not None:
                        os.close(held)
                    p.send_signal(-status)
                code, _, err = self.finish(p, lines)
                self.assertEqual(code, status, err)
                self.assertFree()
                self.assertEqual(seam.temporaries(self.dir), [])


if __name__ == "__main__":
    seam.main()
