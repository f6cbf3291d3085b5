#!/usr/bin/python3
"""Which settings file a run uses (--ini, $QUILMO_INI, ./quilmo.ini, the XDG
configuration home) and `settings --path` saying so; the lock that keeps
batches' numbers apart: a failure is said, a wait is said, no question on
the terminal is asked under it, and a file in a read-only folder is saved
in place."""
import fcntl
import os
import pty
import select
import shutil
import subprocess
import tempfile
import time

import clitest
from clitest import SONG


def lines(r):
    return r.stdout.decode().splitlines()


class WhichFile(clitest.ScratchDir):
    def setUp(self):
        super().setUp()
        self.home_tmp = tempfile.TemporaryDirectory(prefix="quilmo-home-")
        self.home = self.home_tmp.name
        self.write("a.mid", SONG)

    def tearDown(self):
        self.home_tmp.cleanup()
        super().tearDown()

    def env(self, **variables):
        env = clitest.environment(LANG="C", HOME=self.home, **variables)
        for name in ("XDG_CONFIG_HOME", "QUILMO_INI"):
            if name not in variables:
                env.pop(name, None)
        return env

    def test_the_first_of_ini_environment_current_directory_and_config_home(self):
        xdg = os.path.join(self.home, "xdg")
        default = os.path.join(self.home, ".config", "quilmo", "quilmo.ini")
        # (variables, --ini, ./quilmo.ini there, the file used, why)
        cases = [
            ({}, None, False, default, "~/.config/quilmo/quilmo.ini: no --ini"),
            ({"XDG_CONFIG_HOME": ""}, None, False, default, "~/.config/quilmo/quilmo.ini"),
            ({"XDG_CONFIG_HOME": "relative"}, None, False, default, "~/.config/quilmo/"),
            ({"XDG_CONFIG_HOME": xdg}, None, False, os.path.join(xdg, "quilmo", "quilmo.ini"),
             "$XDG_CONFIG_HOME/quilmo/quilmo.ini: no --ini"),
            ({"XDG_CONFIG_HOME": xdg}, None, True, self.path("quilmo.ini"),
             "quilmo.ini in the current directory"),
            ({"XDG_CONFIG_HOME": xdg, "QUILMO_INI": self.path("env.ini")}, None, True,
             self.path("env.ini"), "given by $QUILMO_INI"),
            ({"QUILMO_INI": self.path("env.ini")}, "opt.ini", True, "opt.ini", "given by --ini"),
        ]
        for variables, ini, here, used, why in cases:
            with self.subTest(variables=variables, ini=ini, here=here):
                for name in ("quilmo.ini", "env.ini", "opt.ini"):
                    if os.path.exists(self.path(name)):
                        os.remove(self.path(name))
                shutil.rmtree(os.path.join(self.home, ".config"), ignore_errors=True)
                shutil.rmtree(xdg, ignore_errors=True)
                if here:
                    self.write("quilmo.ini", "[OutSet]\r\nSecName=.fem\r\n")
                given = ["--ini", ini] if ini else []
                r = subprocess.run([clitest.QUILMO, "settings", "--path", *given],
                                   cwd=self.dir, env=self.env(**variables),
                                   capture_output=True, timeout=60)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(lines(r)[0], used)
                self.assertTrue(lines(r)[1].startswith(why), lines(r)[1])
                self.assertEqual(lines(r)[1].endswith("(the first save makes it)"),
                                 not os.path.exists(os.path.join(self.dir, used)))
                # A batch saves its number there, folders made as needed, and
                # makes no quilmo.ini in the current directory.
                r = subprocess.run([clitest.QUILMO, "batch", "a.mid", "--yes", *given,
                                    "--set", "OutSet.TopName=AB001"],
                                   cwd=self.dir, env=self.env(**variables),
                                   capture_output=True, timeout=60)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(b"TopName=AB002\r\n", clitest.read(os.path.join(self.dir, used)))
                self.assertEqual(os.path.exists(self.path("quilmo.ini")), here)
                if used == default:
                    self.assertEqual(os.stat(os.path.dirname(used)).st_mode & 0o777, 0o700)

    def test_no_home_and_no_file_is_a_usage_error(self):
        env = self.env()
        env.pop("HOME")
        r = subprocess.run([clitest.QUILMO, "settings", "--path"], cwd=self.dir, env=env,
                           capture_output=True, timeout=60)
        self.assertEqual((r.returncode, r.stdout), (2, b""))
        self.assertIn(b"HOME is not set", r.stderr)


class Lock(clitest.ScratchDir):
    """The batch's lock: flock on the settings file's folder."""

    def setUp(self):
        super().setUp()
        os.chmod(self.dir, 0o777)
        self.write("a.mid", SONG)
        os.chmod(self.path("a.mid"), 0o644)
        os.mkdir(self.path("conf"))
        self.ini = self.write("conf/quilmo.ini", "[OutSet]\r\nTopName=AB001\r\nSecName=.fem\r\n")

    def hold(self):
        fd = os.open(self.path("conf"), os.O_RDONLY | os.O_DIRECTORY)
        fcntl.flock(fd, fcntl.LOCK_EX)
        return fd

    def start(self, *args, **kwargs):
        return subprocess.Popen([clitest.QUILMO, "batch", "a.mid", "--ini", self.ini, *args],
                                cwd=self.dir, env=clitest.english_env(), **kwargs)

    def test_a_run_that_waits_says_so_once(self):
        fd = self.hold()
        p = self.start("--yes", stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(2.5)
        self.assertIsNone(p.poll())  # still waiting
        os.close(fd)
        out, err = p.communicate(timeout=60)
        self.assertEqual((p.returncode, err.decode()),
                         (0, "quilmo: waiting for the settings file lock held by another "
                             "quilmo\nquilmo: 1 converted, 0 skipped, 0 failed\n"))
        self.assertEqual(out.decode(), "a.mid -> AB001a.fem: converted\n")
        # A lock had at once says nothing.
        r = self.run_quilmo("batch", "a.mid", "--yes", "--ini", self.ini, lang="C")
        self.assertEqual((r.returncode, r.stderr), (0, b"quilmo: 1 converted, 0 skipped, 0 failed\n"))
        self.assertIn(b"TopName=AB003\r\n", clitest.read(self.ini))

    def test_no_lock_is_held_while_a_question_waits_on_the_terminal(self):
        self.write("AB001a.fem", b"old")
        leader, follower = pty.openpty()
        p = self.start(stdin=follower, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        os.close(follower)
        said = b""
        deadline = time.time() + 30
        while b"[y/N]" not in said and time.time() < deadline:
            ready, _, _ = select.select([p.stderr], [], [], 1)
            if ready:
                said += os.read(p.stderr.fileno(), 4096)
        self.assertIn(b"[y/N]", said)
        # While it asks, the lock is free and the number already reserved.
        fd = os.open(self.path("conf"), os.O_RDONLY | os.O_DIRECTORY)
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        self.assertIn(b"TopName=AB002\r\n", clitest.read(self.ini))
        os.close(fd)
        os.write(leader, b"y\n")
        out, _ = p.communicate(timeout=60)
        os.close(leader)
        self.assertEqual((p.returncode, out.decode()), (0, "a.mid -> AB001a.fem: converted\n"))
        self.assertNotEqual(self.read("AB001a.fem"), b"old")
        self.assertIn(b"TopName=AB002\r\n", clitest.read(self.ini))

    def test_numbers_reserved_and_not_used_are_given_back(self):
        # Two files reserve AB001 and AB002; a path too long uses none.
        first = self.start("--yes", "x" * 300 + ".mid", stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
        first.communicate(timeout=60)
        self.assertIn(b"TopName=AB002\r\n", clitest.read(self.ini))
        r = self.run_quilmo("batch", "a.mid", "--yes", "--ini", self.ini, lang="C")
        self.assertEqual(r.stdout.decode(), "a.mid -> AB002a.fem: converted\n")

    def as_user(self, *args):
        runner = clitest.unprivileged_runner()
        if runner is None:
            self.skipTest("no unprivileged user to run as")
        program = clitest.QUILMO
        if runner:
            program = self.path("quilmo")
            shutil.copy(clitest.QUILMO, program)
            os.chmod(program, 0o755)
        return subprocess.run([*runner, program, *args], cwd=self.dir, capture_output=True,
                              stdin=subprocess.DEVNULL, env=clitest.english_env(), timeout=60)

    def test_a_folder_that_cannot_be_locked_stops_the_batch(self):
        os.chmod(self.ini, 0o666)
        os.chmod(self.path("conf"), 0o311)  # no reading: no lock
        try:
            r = self.as_user("batch", "a.mid", "--yes", "--ini", self.ini)
        finally:
            os.chmod(self.path("conf"), 0o755)
        self.assertEqual((r.returncode, r.stdout), (1, b""))
        self.assertEqual(r.stderr.decode(),
                         f"quilmo: {self.ini}: cannot lock the settings file: "
                         "Permission denied\n")
        self.assertFalse(os.path.exists(self.path("AB001a.fem")))
        self.assertIn(b"TopName=AB001\r\n", clitest.read(self.ini))

    def test_a_writable_file_in_a_read_only_folder_is_saved_in_place(self):
        os.chmod(self.ini, 0o666)
        os.chmod(self.path("conf"), 0o555)
        try:
            r = self.as_user("batch", "a.mid", "--yes", "--quiet", "--ini", self.ini)
            self.assertEqual((r.returncode, r.stderr), (0, b""))
            self.assertEqual(clitest.read(self.ini),
                             b"[OutSet]\r\nTopName=AB002\r\nSecName=.fem\r\n")
            self.assertEqual(os.listdir(self.path("conf")), ["quilmo.ini"])
        finally:
            os.chmod(self.path("conf"), 0o755)


if __name__ == "__main__":
    clitest.main()
