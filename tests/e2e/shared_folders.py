#!/usr/bin/python3
"""Links in folders other users share. Every file quilmo writes (songs by
convert and batch, the report, the roll's SVG and PNG, the settings file)
follows a symbolic link only where the kernel's fs.protected_symlinks would
let the user follow it: in a sticky folder that everyone may write (as
/tmp), only a link of the user's own or of the folder's owner. Nothing is
ever made through a link to nothing, and a settings file that could not be
read is never written. Two users: root and one the test makes, who plants
the links (the rule holds whether the system's switch is on or not).

    shared_folders.py QUILMO [GROUP]
"""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
from clitest import SONG, environment, made_user, read, write, english_env  # noqa: E402

QUILMO = os.path.abspath(sys.argv[1])
TIMEOUT = 30
with open(QUILMO, "rb") as program:
    SANITIZED = b"__asan_init" in program.read()

DENIED = "Permission denied"
NO_ENTRY = "No such file or directory"
LOOP = "Too many levels of symbolic links"
INI = "[OutSet]\r\nTopName=AB001\r\nSecName=.fem\r\n"

# What each kind of file is written by, its path OUT, --yes or --no ANSWER.
# A batch names its output itself: shared/a.mid -> shared/AB001a.fem.
KINDS = {
    "song": lambda out, answer: ["convert", "a.mid", out, answer],
    "batch": lambda out, answer: ["batch", "shared/a.mid", "--ini", "q.ini", answer],
    "report": lambda out, answer: ["convert", "a.mid", "o.fem", answer, "--report-json", out],
    "svg": lambda out, answer: ["roll", "a.mid", out, answer],
    "png": lambda out, answer: ["roll", "a.mid", "q.svg", answer, "--png", out],
}


def no_core():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class Folders(unittest.TestCase):
    """dir (root's, 0755) holds the program, a.mid and q.ini; shared/ is
    sticky and open to all (root's), private/ is root's alone and holds
    victim, w/ is open to all but not sticky."""

    def setUp(self):
        self.user, self.as_user = made_user(self)
        self.dir = tempfile.mkdtemp(prefix="quilmo-shared-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        os.chmod(self.dir, 0o755)
        self.program = self.path("quilmo")
        shutil.copy(QUILMO, self.program)
        os.chmod(self.program, 0o755)
        for name, mode in (("shared", 0o1777), ("private", 0o700), ("w", 0o777)):
            os.mkdir(self.path(name))
            os.chmod(self.path(name), mode)
        for name in ("a.mid", "shared/a.mid", "w/a.mid"):
            write(self.path(name), SONG)
            os.chmod(self.path(name), 0o644)
        write(self.path("private/victim"), b"precious")

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def plant(self, name, target, uid=None):
        """A link name -> target owned by uid (the other user's by default)."""
        p = self.path(name)
        if os.path.lexists(p):
            os.remove(p)
        os.symlink(target, p)
        uid = self.user.pw_uid if uid is None else uid
        os.lchown(p, uid, self.user.pw_gid if uid == self.user.pw_uid else 0)

    def quilmo(self, *args, user=False):
        r = subprocess.run([*(self.as_user if user else ()), self.program, *args], cwd=self.dir,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT,
                           env=english_env(), preexec_fn=no_core)
        return r.returncode, r.stderr.decode()

    def leftovers(self):
        return [n for d in ("shared", "private", "w") for n in os.listdir(self.path(d))
                if ".quilmo-tmp-" in n]


class SharedFolders(Folders):
    def test_links_that_may_not_be_followed_lead_nowhere(self):
        # (what the link is, its owner (None: the other user), where it
        # leads, the reason said).
        links = [
            ("the other user's, to root's file", None, "private/victim", DENIED),
            ("the other user's, to nothing", None, "private/new", DENIED),
            ("root's own, to nothing", 0, "private/new", NO_ENTRY),
            ("root's own, round in a circle", 0, "loop", LOOP),
        ]
        for kind, args in KINDS.items():
            out = "shared/AB001a.fem" if kind == "batch" else "shared/out"
            for what, owner, target, reason in links:
                for answer in ("--yes", "--no"):
                    with self.subTest(kind=kind, link=what, answer=answer):
                        write(self.path("q.ini"), INI)
                        link = self.path(target) if target != "loop" else self.path(out)
                        self.plant(out, link, owner)
                        # As cp, whatever the answer: no file there to keep, none to make.
                        code, said = self.quilmo(*args(out, answer))
                        self.assertEqual(code, 1, said)
                        self.assertIn("quilmo: %s: cannot create the output file: %s\n"
                                      % (out, reason), said)
                        self.assertEqual(os.readlink(self.path(out)), link)
                        self.assertEqual(read(self.path("private/victim")), b"precious")
                        self.assertFalse(os.path.exists(self.path("private/new")))
                        self.assertEqual(self.leftovers(), [])

    def test_links_the_kernel_follows_are_written_through(self):
        # (who runs, the link's owner, its folder, the file it leads to).
        root, other = 0, self.user.pw_uid
        cases = [
            ("root", root, "shared", "private/victim"),  # the folder's owner's link
            ("user", other, "shared", "w/mine"),          # the user's own link
            ("user", root, "shared", "w/mine"),           # the folder's owner's, for the user
            ("root", other, "w", "private/victim"),       # no sticky folder: as usual
        ]
        for runner, owner, folder, target in cases:
            with self.subTest(runner=runner, owner=owner, folder=folder):
                write(self.path(target), b"old")
                os.chmod(self.path(target), 0o666)
                self.plant(folder + "/out.fem", self.path(target), owner)
                code, said = self.quilmo("convert", "a.mid", folder + "/out.fem", "--yes",
                                         user=runner == "user")
                self.assertEqual((code, said), (0, ""))
                self.assertEqual(read(self.path(target))[:4], b"MThd")
                self.assertTrue(os.path.islink(self.path(folder, "out.fem")))
                # The settings file too.
                write(self.path(target), INI)
                self.plant(folder + "/quilmo.ini", self.path(target), owner)
                code, said = self.quilmo("batch", "w/a.mid", "--ini", folder + "/quilmo.ini",
                                         "--yes", user=runner == "user")
                self.assertEqual(code, 0, said)
                self.assertEqual(read(self.path(target)), INI.replace("AB001", "AB002").encode())
                self.assertTrue(os.path.islink(self.path(folder, "quilmo.ini")))
                os.remove(self.path("w/AB001a.fem"))

    def test_a_settings_file_behind_a_link_that_may_not_be_followed_is_not_written(self):
        write(self.path("private/secret.ini"), "[Other]\r\nKey=1\r\n")
        links = [
            ("the other user's, to root's file", None, "private/secret.ini", DENIED),
            ("the other user's, to nothing", None, "private/new", DENIED),
            ("root's own, to nothing", 0, "private/new", NO_ENTRY),
        ]
        for what, owner, target, reason in links:
            with self.subTest(link=what):
                self.plant("shared/quilmo.ini", self.path(target), owner)
                code, said = self.quilmo("batch", "a.mid", "--ini", "shared/quilmo.ini", "--yes",
                                         "--set", "OutSet.TopName=AB001",
                                         "--set", "OutSet.SecName=.fem")
                self.assertEqual(code, 1, said)
                if target != "private/new":
                    self.assertIn("quilmo: shared/quilmo.ini: cannot be read: the defaults are"
                                  " used\n", said)
                # No number without its reservation: nothing is converted.
                self.assertTrue(said.endswith("quilmo: shared/quilmo.ini: cannot save the"
                                              " settings file: %s\n" % reason), said)
                self.assertEqual(read(self.path("private/secret.ini")), b"[Other]\r\nKey=1\r\n")
                self.assertFalse(os.path.exists(self.path("private/new")))
                self.assertEqual(os.readlink(self.path("shared/quilmo.ini")), self.path(target))
                self.assertEqual(self.leftovers(), [])
                self.assertFalse(os.path.exists(self.path("AB001a.fem")))


class SettingsInPlace(Folders):
    """A settings file the user may write in a folder the user may not (the
    root of a small tmpfs the test mounts): rewritten where it stands, it
    holds its old text or its new one, never a part, whatever ends the
    write, and a failure says why."""

    def mount(self, size):
        self.fs = self.path("fs")
        os.mkdir(self.fs)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0755" % size, "tmpfs",
                            self.fs], capture_output=True, timeout=TIMEOUT)
        if r.returncode != 0:
            self.skipTest("no tmpfs can be mounted here: " + r.stderr.decode().strip())
        self.addCleanup(subprocess.run, ["umount", "-l", self.fs], timeout=TIMEOUT)
        self.ini = os.path.join(self.fs, "quilmo.ini")

    def put(self, text):
        write(self.ini, text)
        os.chmod(self.ini, 0o666)

    def batch(self, **popen):
        """The user's batch of w/a.mid, numbered from AB001."""
        args = [*self.as_user, self.program, "batch", "w/a.mid", "--ini", self.ini, "--yes",
                "--set", "OutSet.TopName=AB001"]
        return subprocess.Popen(args, cwd=self.dir, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=english_env(),
                                preexec_fn=no_core, **popen)

    def test_a_full_disk_is_found_before_a_byte_changes(self):
        self.mount(256 * 1024)
        # One page of text that a new line makes two, on a disk with no page left.
        head = "[OutSet]\r\nSecName=.fem\r\n;"
        old = (head + "x" * (4089 - len(head) - 2) + "\r\n").encode()
        self.put(old)
        filler = os.open(os.path.join(self.fs, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while os.write(filler, b"\0" * 4096) > 0:
                pass
        except OSError:
            pass
        os.close(filler)
        p = self.batch()
        out, err = p.communicate(timeout=TIMEOUT)
        self.assertEqual(read(self.ini), old)
        self.assertEqual(p.returncode, 1, err)
        self.assertEqual(("quilmo: %s: cannot save the settings file: No space left on device\n"
                          % self.ini).encode(), err)
        self.assertFalse(os.path.exists(self.path("w/AB001a.fem")))
        # With room, the same run writes it where it stands.
        os.remove(os.path.join(self.fs, "filler"))
        p = self.batch()
        out, err = p.communicate(timeout=TIMEOUT)
        self.assertEqual(p.returncode, 0, err)
        self.assertEqual(read(self.ini), old.replace(b".fem\r\n", b".fem\r\nTopName=AB002\r\n"))
        self.assertEqual(sorted(os.listdir(self.fs)), ["quilmo.ini"])

    def test_a_kill_leaves_the_old_text_or_the_new(self):
        self.mount(64 << 20)
        comments = "".join(";%07d%s\r\n" % (i, "." * 80) for i in range(130000))  # 12 MB
        # A new text longer than the old (a line added near the top) and
        # one shorter (a value that loses its blanks).
        texts = [
            ("longer", "[OutSet]\r\nSecName=.fem\r\n" + comments,
             "[OutSet]\r\nSecName=.fem\r\nTopName=AB002\r\n" + comments),
            ("shorter", "[OutSet]\r\nTopName =  AB001   \r\nSecName=.fem\r\n" + comments,
             "[OutSet]\r\nTopName=AB002\r\nSecName=.fem\r\n" + comments),
        ]
        signals = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT] * 2
        for name, old, new in texts:
            old, new = old.encode(), new.encode()
            for sig in signals:
                with self.subTest(text=name, signal=sig.name):
                    self.put(old)
                    before = os.stat(self.ini)
                    p = self.batch()
                    # The signal the moment the file begins to change.
                    changed = False
                    while p.poll() is None and not changed:
                        st = os.stat(self.ini)
                        changed = (st.st_size, st.st_mtime_ns) != (before.st_size,
                                                                   before.st_mtime_ns)
                    if changed:
                        p.send_signal(sig)
                    p.communicate(timeout=TIMEOUT)
                    self.assertTrue(changed)
                    self.assertEqual(read(self.ini), new)
                    # Held, not lost: the run ends by it once the file is whole.
                    self.assertEqual(p.returncode, -sig)
                    if os.path.exists(self.path("w/AB001a.fem")):
                        os.remove(self.path("w/AB001a.fem"))
            # And at random moments of a run: old or new, nothing between.
            for delay in (0.0, 0.02, 0.04, 0.06, 0.08, 0.1):
                with self.subTest(text=name, delay=delay):
                    self.put(old)
                    p = self.batch()
                    time.sleep(delay)
                    p.send_signal(signal.SIGTERM)
                    p.communicate(timeout=TIMEOUT)
                    self.assertIn(read(self.ini), (old, new))
                    if os.path.exists(self.path("w/AB001a.fem")):
                        os.remove(self.path("w/AB001a.fem"))
        self.assertEqual(sorted(os.listdir(self.fs)), ["quilmo.ini"])


class SettingsSizeLimit(unittest.TestCase):
    """A settings file over 16 MiB is told by its size, never read, never
    written: the run goes on with the defaults, as with an unreadable one."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quilmo-big-ini-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        write(os.path.join(self.dir, "a.mid"), SONG)

    def quilmo(self, *args, lang="C"):
        def limited():
            # Reading 3 GB would take 3 GB: a run that tries fails (where no
            # sanitizer's shadow memory needs the address space).
            if not SANITIZED:
                resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
            no_core()
        r = subprocess.run([QUILMO, *args], cwd=self.dir, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=TIMEOUT, env=environment(LANG=lang),
                           preexec_fn=limited)
        return r.returncode, r.stdout.decode(), r.stderr.decode()

    def ini(self, name, size):
        """[OutSet] TopName=AB007 and nothing (a hole) up to size bytes."""
        path = os.path.join(self.dir, name)
        write(path, "[OutSet]\r\nTopName=AB007\r\n")
        os.truncate(path, size)
        return path

    def test_a_file_over_the_limit_is_neither_read_nor_written(self):
        big = self.ini("big.ini", 3 << 30)
        before = os.stat(big)
        started = time.monotonic()
        code, out, err = self.quilmo("settings", "--ini", "big.ini")
        self.assertEqual((code, err), (0, "quilmo: big.ini: larger than 16 MiB, which is not read:"
                                          " the defaults are used\n"))
        self.assertIn("TopName=\n", out)
        code, out, err = self.quilmo("settings", "--ini", "big.ini", lang="ja_JP.UTF-8")
        self.assertEqual(err, "quilmo: big.ini: 16 MiB を超えるため読みません: 初期設定を使います\n")
        code, out, err = self.quilmo("batch", "a.mid", "--ini", "big.ini",
                                     "--set", "OutSet.TopName=AB001", "--set", "SecName=.fem")
        self.assertEqual(code, 1, err)
        self.assertEqual(err, "quilmo: big.ini: larger than 16 MiB, which is not read: the"
                              " defaults are used\n"
                              "quilmo: big.ini: cannot save the settings file: File too large\n")
        self.assertEqual(out, "")  # nothing converted without its number
        after = os.stat(big)
        self.assertEqual((after.st_size, after.st_blocks, after.st_mtime_ns),
                         (before.st_size, before.st_blocks, before.st_mtime_ns))
        self.assertLess(time.monotonic() - started, 10)

    def test_the_limit_itself_is_read(self):
        for size, top in ((16 << 20, "AB007"), ((16 << 20) + 1, "")):
            with self.subTest(size=size):
                self.ini("edge.ini", size)
                code, out, err = self.quilmo("settings", "--ini", "edge.ini")
                self.assertEqual(code, 0, err)
                self.assertIn("TopName=%s\n" % top, out)
                self.assertEqual(err == "", bool(top), err)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[2:]])
