#!/usr/bin/python3
"""A write, a flush, a rename or an open that fails, in every writer of
quilmo: the run exits 1 and says which file and why on the catalogue's line,
the file is its old self (or still absent), never a part or the new one
left unflushed, no temporary file is left, and every other file is what the
run makes of it without the fault.

    writer_faults_test.py QUILMO SEAM"""
import errno
import fnmatch
import json
import os
import shutil
import subprocess
import tempfile

import seam  # first: it finds clitest
import clitest


def ini(top):
    return "[OutSet]\r\nTopName=%s\r\nSecName=.fem\r\n" % top


OLD_INI = ini("AB001")

# Each writer: its command (run with --yes --ini conf/q.ini), the file made
# to fail, the files it writes beside it (each then new), the settings file
# it leaves, and whether the file lands with a batch's group.
WRITERS = [
    ("convert", ["convert", "a.mid", "o.fem"], "o.fem", [], OLD_INI, False),
    ("report", ["convert", "a.mid", "o.fem", "--report-json", "r.json"], "r.json", ["o.fem"],
     OLD_INI, False),
    ("roll's svg", ["roll", "a.mid", "r.svg", "--png", "r.png"], "r.svg", [], OLD_INI, False),
    ("roll's png", ["roll", "a.mid", "r.svg", "--png", "r.png"], "r.png", ["r.svg"], OLD_INI,
     False),
    ("batch of one", ["batch", "a.mid"], "AB001a.fem", [], ini("AB002"), True),
    ("batch group", ["batch", "a.mid", "b.mid", "c.mid"], "AB002b.fem",
     ["AB001a.fem", "AB003c.fem"], ini("AB004"), True),
]

# Each call made to fail, on the file's temporary file: the seam's rule,
# the reason and the message. The flush of a group fails in its syncfs and
# then in the file's own flush, which the writer falls back to.
CALLS = [
    ("write", "write@{tmp}:1+:ENOSPC", errno.ENOSPC, "OutputWrite"),
    ("flush", "syncfs:1+:EIO,flush@{tmp}:1+:EIO", errno.EIO, "OutputWrite"),
    ("rename", "rename@{tmp}:1+:EDQUOT", errno.EDQUOT, "OutputWrite"),
    ("open", "open@{tmp}:1+:EACCES", errno.EACCES, "OutputOpen"),
]

# How each kind of new file begins.
KINDS = {".fem": b"MThd", ".json": b"{", ".svg": b"<?xml", ".png": b"\x89PNG"}


def temporary_pattern(name):
    return "*/." + os.path.basename(name) + ".quilmo-tmp-*"


class Case(clitest.ScratchDir):
    def setUp(self):
        super().setUp()
        logs = tempfile.TemporaryDirectory(prefix="quilmo-faults-")
        self.addCleanup(logs.cleanup)
        os.chmod(logs.name, 0o755)
        self.log = os.path.join(logs.name, "fired")

    def prepare(self, existing=()):
        """The songs, conf/q.ini and the named files as old ones, nothing else."""
        os.chmod(self.dir, 0o755)
        for name in os.listdir(self.dir):
            if os.path.isdir(self.path(name)):
                os.chmod(self.path(name), 0o755)
                shutil.rmtree(self.path(name))
            else:
                os.remove(self.path(name))
        for i, name in enumerate(("a.mid", "b.mid", "c.mid")):
            self.write(name, clitest.song(3 + i))
        self.write("conf/q.ini", OLD_INI)
        for name in existing:
            self.write(name, b"old " + name.encode())

    def files(self):
        """Every file below the scratch folder: {relative name: bytes}."""
        out = {}
        for d, _, names in os.walk(self.dir):
            for n in names:
                p = os.path.join(d, n)
                out[os.path.relpath(p, self.dir)] = clitest.read(p)
        return out

    def assertFired(self, pattern):
        paths = [path for _, path, _ in seam.fired(self.log)]
        self.assertTrue(any(fnmatch.fnmatch(p, pattern) for p in paths),
                        "the fault never fired: %r" % paths)


class WriterFaults(Case):
    def run_faulty(self, args, rule):
        return subprocess.run([clitest.QUILMO, *args, "--yes", "--ini", "conf/q.ini"],
                              cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=60, env=seam.environment(rule, self.log))

    def test_each_writer_fails_whole_at_each_call(self):
        outputs = sorted({n for w in WRITERS for n in [w[2], *w[3]]})
        for name, args, failing, besides, after_ini, lands in WRITERS:
            for call, rule, error, message in CALLS:
                for existing in (outputs, ()):
                    with self.subTest(writer=name, call=call, existing=bool(existing)):
                        self.prepare(existing)
                        before = self.files()
                        tmp = temporary_pattern(failing)
                        r = self.run_faulty(args, rule.format(tmp=tmp))
                        self.assertFired(tmp)
                        self.assertEqual(r.returncode, 1, r.stderr)
                        said = r.stderr.decode().splitlines()
                        line = "quilmo: %s: %s" % (failing, seam.english(message))
                        reason = line + ": " + os.strerror(error)
                        # The line of a file that failed to land with its
                        # group may not know the reason.
                        self.assertIn(said[0] if said else None,
                                      (reason, line) if lands and call in ("flush", "rename")
                                      else (reason,))
                        if args[0] == "batch":
                            summary = "quilmo: " + seam.english("BatchSummary").replace("%zu", "%d")
                            self.assertEqual(said[1:], [summary % (len(besides), 0, 1)])
                            self.assertIn("%s: %s" % (failing, seam.english("BatchNotConverted")),
                                          r.stdout.decode())
                        else:
                            self.assertEqual(said[1:], [])
                        after = self.files()
                        self.assertEqual(seam.temporaries(self.dir), [])
                        # The old file or none; each file written beside it
                        # new and whole; the rest as it was.
                        self.assertEqual(after.get(failing), before.get(failing))
                        for other in besides:
                            made = after.pop(other)
                            before.pop(other, None)
                            self.assertTrue(made.startswith(KINDS[os.path.splitext(other)[1]]))
                            if other.endswith(".json"):
                                json.loads(made)
                        self.assertEqual(after.pop("conf/q.ini").decode(), after_ini)
                        before.pop("conf/q.ini")
                        self.assertEqual(after, before)


# The settings file's saves in a batch of one file: by rename (a temporary
# file beside it), and in place where its folder takes no new file (then run
# as an unprivileged user, since root may write any folder). The fault meets
# the first save only (the numbers the batch reserves) or every save: either
# way no number may be used, and the batch converts nothing.
SETTINGS = [
    ("by rename: flush", "flush@*/.q.ini.quilmo-tmp-*:{n}:EIO", errno.EIO, False),
    ("by rename: write", "write@*/.q.ini.quilmo-tmp-*:{n}:ENOSPC", errno.ENOSPC, False),
    ("by rename: rename", "rename@*/.q.ini.quilmo-tmp-*:{n}:EDQUOT", errno.EDQUOT, False),
    ("by rename: open", "open@*/.q.ini.quilmo-tmp-*:{n}:EACCES", errno.EACCES, False),
    ("in place: flush", "flush@*/conf/q.ini:{n}:EIO", errno.EIO, True),
    ("in place: write", "write@*/conf/q.ini:{n}:ENOSPC", errno.ENOSPC, True),
]


class SettingsFaults(Case):
    def test_a_failed_reservation_of_numbers_stops_the_batch(self):
        runner = clitest.unprivileged_runner()
        for name, rule, error, in_place in SETTINGS:
            for n in ("1", "1+"):
                with self.subTest(name, saves="first" if n == "1" else "every"):
                    if in_place and runner is None:
                        self.skipTest("no unprivileged user to run as")
                    self.prepare()
                    program, preload, prefix = clitest.QUILMO, None, ()
                    if in_place:
                        if runner:
                            prefix = runner
                            program, preload = seam.shared_programs()
                        os.chmod(self.dir, 0o777)
                        os.chmod(self.path("conf/q.ini"), 0o666)
                        os.chmod(self.path("conf"), 0o555)
                    r = subprocess.run([*prefix, program, "batch", "a.mid", "--yes", "--ini",
                                        "conf/q.ini"], cwd=self.dir, stdin=subprocess.DEVNULL,
                                       capture_output=True, timeout=60,
                                       env=seam.environment(rule.format(n=n), self.log,
                                                            seam=preload))
                    os.chmod(self.path("conf"), 0o755)
                    self.assertFired(rule.split("@")[1].split(":")[0])
                    # One line that names the file and the reason.
                    self.assertEqual((r.returncode, r.stdout, r.stderr.decode()),
                                     (1, b"", "quilmo: conf/q.ini: %s: %s\n" % (
                                         seam.english("SettingsNotSaved"), os.strerror(error))))
                    self.assertEqual(seam.temporaries(self.dir), [])
                    # Nothing converted; the settings file is its old self,
                    # or, rewritten in place, possibly the reserved one.
                    saved = self.read("conf/q.ini").decode()
                    self.assertIn(saved, (OLD_INI, ini("AB002")) if in_place else (OLD_INI,))
                    self.assertEqual(sorted(self.files()),
                                     ["a.mid", "b.mid", "c.mid", "conf/q.ini"])


if __name__ == "__main__":
    seam.main()
