#!/usr/bin/python3
"""Every file quilmo writes beside a song (the report's JSON, the roll's SVG
and PNG) goes the song's way: asked about, never over a file of the run,
whole or not at all through a file of its own, links written through, the
mode kept; and its text is valid JSON / XML whatever the bytes of a name."""
import concurrent.futures
import json
import os
import shutil
import stat
import subprocess
import xml.etree.ElementTree as ET

import clitest
from clitest import SONG


def strict_json(data):
    """The document, read by a parser that takes only valid UTF-8 and no raw
    control character or noncharacter."""
    text = data.decode("utf-8", errors="strict")
    for c in text:
        o = ord(c)
        assert not (0xFDD0 <= o <= 0xFDEF or (o & 0xFFFE) == 0xFFFE), "raw noncharacter %r" % c
    return json.loads(text, strict=True)


def strict_xml(data):
    """The document, read by expat (which refuses bad bytes and characters XML
    does not take)."""
    return ET.fromstring(data)


# Names that are no UTF-8 text, or hold characters JSON/XML take only escaped.
NAMES = [
    ("latin-1", b"caf\xe9.mid"),
    ("cp932", b"\x83e\x83X\x83g.mid"),  # "テスト" in code page 932
    ("noncharacters", "a\ufffe\uffffb.mid".encode("utf-8", "surrogatepass")),
    ("control", b"tab\there\x01.mid"),
]


class Writers(clitest.ScratchDir):
    def song(self, name="v.mid"):
        return self.write(name, SONG)

    def test_songs_reports_and_pictures_never_go_over_a_file_of_the_run(self):
        v = self.song()
        self.song("quilmo.mid")
        self.write("quilmo.ini", "[OutSet]\n")
        os.symlink("quilmo.ini", self.path("link.ini"))
        # Names a picture may have, for files that are none.
        os.symlink("quilmo.ini", self.path("link.svg"))
        os.symlink("v.mid", self.path("v.svg"))
        ini = self.path("quilmo.ini")  # ./quilmo.ini as the run names it
        here = "../" + os.path.basename(self.dir) + "/v.mid"

        def same(what, path, other):
            return "quilmo: %s %s names the file %s of this run" % (what, path, other)
        cases = [
            ("report over the input", ["convert", "v.mid", "o.fem", "--report-json", "v.mid"], 2,
             same("--report-json", "v.mid", "v.mid")),
            ("report over the output", ["convert", "v.mid", "o.fem", "--report-json", "./o.fem"],
             2, same("--report-json", "./o.fem", "o.fem")),
            ("report over the settings", ["convert", "v.mid", "o.fem", "--report-json",
                                          "quilmo.ini"], 2, same("--report-json", "quilmo.ini", ini)),
            ("song over the settings", ["convert", "v.mid", "quilmo.ini", "--yes"], 2,
             same("the output", "quilmo.ini", ini)),
            ("song over --ini", ["convert", "v.mid", "./quilmo.ini", "--ini", "quilmo.ini",
                                 "--yes"], 2, same("the output", "./quilmo.ini", "quilmo.ini")),
            ("song over a link to --ini", ["convert", "v.mid", "link.ini", "--ini", "quilmo.ini",
                                           "--yes"], 2, same("the output", "link.ini", "quilmo.ini")),
            ("batch report over an input", ["batch", "v.mid", "--yes", "--report-json", here], 2,
             same("--report-json", here, "v.mid")),
            ("batch report over an output", ["batch", "v.mid", "--yes", "--set",
                                             "OutSet.SecName=.fem", "--report-json",
                                             "v.fem"], 1, same("--report-json", "v.fem", "v.fem")),
            ("batch song over the settings", ["batch", "quilmo.mid", "v.mid", "--yes", "--set",
                                              "OutSet.SecName=.ini"], 1,
             "quilmo: quilmo.mid: " + same("the output", "quilmo.ini", ini)[8:]),
            ("roll over its input", ["roll", "v.svg", "v.svg"], 1,
             "quilmo: v.svg: input and output are the same file: not converted"),
            ("roll over the settings", ["roll", "v.mid", "link.svg", "--ini", "quilmo.ini"], 2,
             same("the output", "link.svg", "quilmo.ini")),
            ("png over the input", ["roll", "v.mid", "r.svg", "--png", "v.mid"], 2,
             same("--png", "v.mid", "v.mid")),
            ("png over the svg", ["roll", "v.mid", "r.svg", "--png", "./r.svg"], 2,
             same("--png", "./r.svg", "r.svg")),
            ("png over the settings", ["roll", "v.mid", "r.svg", "--png", "quilmo.ini"], 2,
             same("--png", "quilmo.ini", ini)),
        ]
        for name, args, code, line in cases:
            with self.subTest(name):
                r = self.run_quilmo(*args, lang="C")
                self.assertEqual((r.returncode, r.stderr.decode().splitlines()[0]), (code, line))
                self.assertEqual(self.read("v.mid"), SONG)
                self.assertEqual(self.read("quilmo.ini"), b"[OutSet]\n")
                self.assertFalse(os.path.exists(self.path("r.svg")))
                self.assertTrue(os.path.islink(self.path("link.ini")))
                if os.path.exists(self.path("v.fem")):  # the batch's output stays a song
                    self.assertEqual(self.read("v.fem")[:4], b"MThd")

    def test_an_existing_file_is_asked_about(self):
        v = self.song()
        runs = iter(range(100))
        cases = [
            ("report", lambda: ["convert", v, self.path("o%d.fem" % next(runs)), "--report-json"],
             "r.json"),
            ("svg", lambda: ["roll", v], "r.svg"),
            ("png", lambda: ["roll", v, self.path("p%d.svg" % next(runs)), "--png"], "r.png"),
        ]
        for name, args, target in cases:
            with self.subTest(name):
                self.write(target, b"old")
                for answer in ([], ["--no"]):
                    # Kept, as asked: no failure.
                    r = self.run_quilmo(*args(), self.path(target), *answer, lang="C")
                    self.assertEqual(r.returncode, 0, r.stderr)
                    # Asked, and answered No for want of a terminal; --no says nothing.
                    self.assertEqual(b"exists already" in r.stderr, not answer, r.stderr)
                    self.assertEqual(self.read(target), b"old")
                r = self.run_quilmo(*args(), self.path(target), "--yes", lang="C")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertNotEqual(self.read(target), b"old")

    def test_files_are_written_as_a_song_is(self):
        v = self.song()
        kinds = [
            ("report", lambda p: ["convert", v, self.path("o.fem"), "--yes", "--report-json", p]),
            ("svg", lambda p: ["roll", v, p, "--yes"]),
            ("png", lambda p: ["roll", v, self.path("q.svg"), "--yes", "--png", p]),
        ]
        for name, args in kinds:
            with self.subTest(name):
                # A link planted where a fixed temporary name would be is not followed.
                victim = self.write("victim", b"keep")
                for suffix in (".part", ".tmp"):
                    if os.path.lexists(self.path("f" + suffix)):
                        os.remove(self.path("f" + suffix))
                    os.symlink(victim, self.path("f" + suffix))
                r = self.run_quilmo(*args(self.path("f")), lang="C")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(self.read("victim"), b"keep")
                # A mode of 0600 is kept; a link is written through, not replaced.
                os.chmod(self.path("f"), 0o600)
                os.symlink(self.path("f"), self.path("link-" + name))
                r = self.run_quilmo(*args(self.path("link-" + name)), lang="C")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertTrue(os.path.islink(self.path("link-" + name)))
                self.assertEqual(stat.S_IMODE(os.stat(self.path("f")).st_mode), 0o600)
                # A device is written in place; a FIFO and a directory are refused
                # at once (nobody waits for a reader).
                # (Nodes of our own where we may make them, so that a faulty
                # program replaces none of the system's.)
                for device, code in (("null", 0), ("full", 1)):  # a failing device fails
                    node = self.path("%s-%s" % (device, name))
                    try:
                        os.mknod(node, 0o666 | stat.S_IFCHR,
                                 os.makedev(1, 3 if device == "null" else 7))
                    except PermissionError:
                        if device == "full":
                            continue
                        node = "/dev/null"
                    r = self.run_quilmo(*args(node), lang="C")
                    self.assertEqual(r.returncode, code, r.stderr)
                    self.assertTrue(stat.S_ISCHR(os.stat(node).st_mode))
                fifo = self.path("fifo-" + name)
                os.mkfifo(fifo)
                os.mkdir(self.path("dir-" + name))
                for refused in (fifo, self.path("dir-" + name)):
                    r = self.run_quilmo(*args(refused), lang="C")
                    self.assertEqual(r.returncode, 1, r.stderr)
                self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))
                # Nothing is left beside the file.
                left = [n for n in os.listdir(self.dir) if "quilmo-tmp" in n]
                self.assertEqual(left, [])

    def test_runs_at_once_on_one_report_leave_one_whole_report(self):
        a = self.song("a.mid")
        b = self.write("b.mid", clitest.smf(clitest.track((0, [0x90, 62, 90]),
                                                          (96, [0x80, 62, 0]),
                                                          (0, [0xFF, 0x2F, 0]))))

        def run(i):
            src = a if i % 2 else b
            return self.run_quilmo("convert", src, self.path("o%d.fem" % i), "--yes",
                                   "--report-json", self.path("r.json"), lang="C")

        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            for i, r in enumerate(pool.map(run, range(60))):
                self.assertEqual(r.returncode, 0, r.stderr)
                if i % 10 == 9:
                    report = strict_json(self.read("r.json"))
                    self.assertIn(report["input"], (a, b))

    def test_batch_jobs_keep_the_umask(self):
        # Workers that read the umask by setting it raced each other: a few
        # rounds of many small files show it.
        names = [self.write("s%02d.mid" % i, SONG) for i in range(64)]
        for round in range(8):
            r = subprocess.run([clitest.QUILMO, "batch", *names, "--jobs", "8", "--yes", "--set",
                                "OutSet.SecName=.fem", "--report-json", self.path("r.json")],
                               cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True,
                               preexec_fn=lambda: os.umask(0o077), timeout=120)
            self.assertEqual(r.returncode, 0, r.stderr)
            made = [n for n in os.listdir(self.dir) if n.endswith((".fem", ".json"))]
            self.assertEqual(len(made), 65)
            modes = {n: stat.S_IMODE(os.stat(self.path(n)).st_mode) for n in made}
            self.assertEqual({m for m in modes.values()}, {0o600}, (round, modes))
            for n in made:
                os.remove(self.path(n))

    def test_names_of_any_bytes_make_valid_json_and_xml(self):
        rsvg = shutil.which("rsvg-convert")
        for label, name in NAMES:
            with self.subTest(label):
                path = os.path.join(self.dir.encode(), name)
                with open(path, "wb") as f:
                    f.write(SONG)
                out = os.path.join(self.dir.encode(), b"o-" + name)
                r = subprocess.run([clitest.QUILMO.encode(), b"convert", path, out, b"--yes",
                                    b"--report=json"], capture_output=True,
                                   stdin=subprocess.DEVNULL, cwd=self.dir)
                self.assertEqual(r.returncode, 0, r.stderr)
                report = strict_json(r.stdout)
                if label in ("latin-1", "cp932"):
                    # No text of this system: its bytes beside its reading.
                    self.assertEqual(bytes.fromhex(report["inputBytes"]), path)
                if label == "cp932":
                    self.assertTrue(report["input"].endswith("テスト.mid"), report["input"])
                if label == "noncharacters":
                    self.assertTrue(report["input"].endswith("a\ufffe\uffffb.mid"))
                batch = subprocess.run([clitest.QUILMO.encode(), b"batch", path, b"--yes",
                                        b"--set", b"SecName=.fem", b"--report=json"], capture_output=True,
                                       stdin=subprocess.DEVNULL, cwd=self.dir)
                strict_json(batch.stdout[batch.stdout.index(b"{\n  \"settings\""):])
                svg = os.path.join(self.dir.encode(), b"r.svg")
                png = os.path.join(self.dir.encode(), b"r.png")
                args = [clitest.QUILMO.encode(), b"roll", path, svg, b"--yes"]
                if rsvg:
                    args += [b"--png", png]
                r = subprocess.run(args, capture_output=True, stdin=subprocess.DEVNULL,
                                   cwd=self.dir)
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(svg, "rb") as f:
                    data = f.read()
                data.decode("utf-8", errors="strict")
                strict_xml(data)
                if rsvg:
                    subprocess.run([rsvg, "-o", self.path("rsvg.png"), svg], check=True,
                                   capture_output=True)
                    with open(png, "rb") as f:
                        self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_dump_json_has_one_shape(self):
        cases = [
            ("whole", SONG, 0),
            ("empty", b"", 1),
            ("no song", b"RIFF....WAVEfmt ", 1),
            ("short header", b"MThd\x00\x00\x00\x06\x00\x01", 1),
            ("header of 2 bytes", b"MThd\x00\x00\x00\x02\x00\x01\x00\x01\x00\x60", 1),
            ("cut track", SONG[:-3], 1),
        ]
        keys = None
        for name, data, code in cases:
            with self.subTest(name):
                r = self.run_quilmo("dump", "--json", self.write("f.mid", data), lang="C")
                self.assertEqual(r.returncode, code, r.stderr)
                doc = strict_json(r.stdout)
                keys = keys or list(doc)
                self.assertEqual(list(doc), keys)
                self.assertEqual(doc["whole"], code == 0)
                self.assertEqual(bool(doc["damage"]), code != 0)
                for d in doc["damage"]:
                    self.assertEqual(sorted(d), ["offset", "what"])

    def test_dump_json_texts_of_any_bytes(self):
        texts = [b"caf\xe9", b"\x83e\x83X\x83g", b"\x00\x1f\"\\\x7f", b"\x82", b"\xef\xbf\xbe"]
        events = [(0, [0xFF, 0x01, len(t), *t]) for t in texts]
        song = clitest.smf(clitest.track(*events, (0, [0xFF, 0x2F, 0])))
        for lang in ("C", "ja_JP.UTF-8"):
            r = self.run_quilmo("dump", "--json", self.write("t.mid", song), lang=lang)
            self.assertEqual(r.returncode, 0, r.stderr)
            events = strict_json(r.stdout)["chunks"][0]["events"]
            self.assertEqual(events[1]["text"], "テスト")
            self.assertEqual(events[2]["text"], "\x00\x1f\"\\\x7f")
            self.assertEqual([bytes(e["data"]) for e in events[:5]], texts)


if __name__ == "__main__":
    clitest.main()
