"""Shared pieces of the command-line tests: running quilmo in a scratch
directory and building small Standard MIDI Files from bytes."""
import os
import subprocess
import sys
import tempfile
import unittest

QUILMO = None


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def track(*events):
    """events: (delta, bytes) pairs."""
    return b"".join(vlq(d) + bytes(e) for d, e in events)


def smf(*tracks, division=480, fmt=1):
    out = b"MThd" + (6).to_bytes(4, "big") + fmt.to_bytes(2, "big")
    out += len(tracks).to_bytes(2, "big") + division.to_bytes(2, "big")
    for t in tracks:
        out += b"MTrk" + len(t).to_bytes(4, "big") + t
    return out


SONG = smf(track((0, [0x90, 60, 100]), (480, [0x80, 60, 0]), (0, [0xFF, 0x2F, 0])))


class ScratchDir(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def write(self, name, data):
        p = self.path(name)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        return p

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_quilmo(self, *args, lang="ja_JP.UTF-8", input=None, merged=False):
        """quilmo in the scratch directory, its texts in the language of lang;
        merged: stderr into stdout, to see the order of the two."""
        env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_MESSAGES")}
        env["LANG"] = lang
        return subprocess.run([QUILMO, *args], input=input,
                              stdin=subprocess.DEVNULL if input is None else None, env=env,
                              stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT if merged else subprocess.PIPE,
                              cwd=self.dir, timeout=120)


def main():
    global QUILMO
    QUILMO = os.path.abspath(sys.argv.pop(1))
    unittest.main()
