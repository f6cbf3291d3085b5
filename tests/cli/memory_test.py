#!/usr/bin/python3
"""Peak memory of `quilmo roll` and `quilmo dump --json` held to the input's
size: the roll counts what it draws before it draws, holding none of the
song's notes (a song too full for a picture is refused within 3 x its size
+ 64 MiB, and so is one that is drawn), and dump writes a long text as it
goes (2 x + 64 MiB). Memory, not time: the bounds hold on a loaded machine.
Left out where quilmo is built with AddressSanitizer, whose own memory is
no measure of the program's."""
import collections
import json
import os
import subprocess
import unittest

import clitest
from clitest import smf, vlq

MIB = 1 << 20


# A child's peak counts the memory of the process it was forked from (the
# kernel keeps the higher of the two), so each run starts from a small
# launcher of its own rather than from this test with its songs.
LAUNCHER = """
import os, sys
pid = os.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
_, status, usage = os.wait4(pid, 0)
"""


def peak(args, cwd, out):
    """The exit status, standard error and peak resident memory in bytes of
    one run, its standard output into the file out."""
    with open(out, "wb") as stdout:
        p = subprocess.run(["/usr/bin/python3", "-c", LAUNCHER + "os.write(2, b'%d %d' % (os.waitstatus_to_exitcode(status), usage.ru_maxrss * 1024))",
                            clitest.QUILMO, *args], cwd=cwd,
                           stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                           env=clitest.environment(LANG="C.UTF-8"), timeout=300)
    err, _, last = p.stderr.decode().rpartition("\n")
    status, used = last.split()
    return int(status), err + "\n" if err else "", int(used)


def notes_song(size, held):
    """One track of strikes a tick apart on 48 keys in running status, each
    key struck every 48 ticks: `held` rounds of strikes, then each strike
    followed by the release of its key's oldest, which sounded held x 48
    ticks (0: the one just struck); about size bytes."""
    strikes, block = bytearray(), bytearray()
    for i in range(48):
        strikes += bytes([1, 36 + i, 64 + i])
        block += bytes([1, 36 + i, 64 + i, 0, 36 + i, 0])
    body = bytes(strikes) * held + bytes(block) * ((size - held * len(strikes)) // len(block))
    return smf(b"\x00\x90\x24\x40" + body + b"\x00\xff\x2f\x00")


def asan(binary):
    with open(binary, "rb") as f:
        return b"__asan_init" in f.read()


class BoundedMemory(clitest.ScratchDir):
    def setUp(self):
        if asan(clitest.QUILMO):
            self.skipTest("quilmo is built with AddressSanitizer: its memory is no measure")
        super().setUp()

    def within(self, args, input_size, times, name):
        status, err, used = peak(args, self.dir, self.path("out"))
        bound = times * input_size + 64 * MIB
        self.assertLessEqual(used, bound, "%s: %.0f MiB for %.0f MiB of input" %
                             (name, used / MIB, input_size / MIB))
        return status, err

    def test_roll_refuses_a_full_song_before_it_draws(self):
        # Strikes that sound 4800 ticks, two pixels: each one is a bar of
        # its own.
        data = notes_song(12 * MIB, 100)
        song = self.write("full.mid", data)
        status, err = self.within(["roll", song, "full.svg", "--yes"], len(data), 3, "refused")
        self.assertEqual(status, 1, err)
        self.assertIn("200000", err)
        self.assertFalse(os.path.exists(self.path("full.svg")))

    def test_roll_draws_a_long_song_and_a_part_of_it(self):
        # Short strikes: a few bars per key, however many notes.
        data = notes_song(16 * MIB, 0)
        song = self.write("long.mid", data)
        for part in ([], ["--from", "1000", "--to", "1001"]):
            with self.subTest(part=part):
                status, err = self.within(["roll", song, "long.svg", "--yes", *part], len(data),
                                          3, "drawn")
                self.assertEqual((status, err), (0, ""))
                self.assertTrue(self.read("long.svg").endswith(b"</svg>\n"))

    def test_dump_json_of_a_long_text(self):
        text = bytes(range(32, 127)) * (16 * MIB // 95) + "\u30c6".encode("cp932") + b"\x80"
        data = smf(b"\x00\xff\x01" + vlq(len(text)) + text + b"\x00\xff\x2f\x00")
        song = self.write("text.mid", data)
        status, err = self.within(["dump", song, "--json"], len(data), 2, "dump --json")
        self.assertEqual((status, err), (0, ""))
        # Written in pieces, the same document: a byte that starts no
        # character (U+FFFD) makes every character past ASCII an escape.
        out = self.read("out")
        event = json.loads(out)["chunks"][0]["events"][0]
        self.assertTrue(event["text"] == text[:-1].decode("cp932") + "\ufffd", "the text")
        self.assertTrue(bytes(event["data"]) == text, "the bytes")
        self.assertTrue(b'~\\u30c6\\ufffd", "data": [32,33,' in out, "the escapes")


if __name__ == "__main__":
    clitest.main()
