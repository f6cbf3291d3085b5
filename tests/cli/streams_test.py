#!/usr/bin/python3
""""-" on the command line: standard input as the input of convert and the
file of dump, standard output as the output of convert (never asked
about), in pipes as a user writes them; and the warnings for headers the
converter reads in its own way."""
import json
import os
import pty
import signal
import subprocess
import threading
import time

import clitest
from clitest import SONG, smf, track


SONG_TRACK = track((0, [0x90, 60, 100]), (480, [0x80, 60, 0]), (0, [0xFF, 0x2F, 0]))


class Streams(clitest.ScratchDir):
    def test_a_pipe_through_convert_and_dump(self):
        song = self.write("a.mid", SONG)
        r = subprocess.run(f"cat a.mid | '{clitest.QUILMO}' convert - - | "
                           f"'{clitest.QUILMO}' dump -", shell=True, cwd=self.dir,
                           capture_output=True, env=clitest.environment(LANG="C"))
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertTrue(r.stdout.startswith(b"MThd: length 6, format 0, 1 track"), r.stdout)
        self.assertIn(b"note on          ch  1  key  60", r.stdout)
        # The same bytes as a conversion from file to file.
        self.assertEqual(self.run_quilmo("convert", song, "file.fem").returncode, 0)
        piped = self.run_quilmo("convert", "-", "-", input=SONG)
        self.assertEqual((piped.returncode, piped.stderr), (0, b""))
        self.assertEqual(piped.stdout, self.read("file.fem"))
        self.assertEqual(self.run_quilmo("convert", song, "-").stdout, self.read("file.fem"))
        self.assertFalse(os.path.exists(self.path("-")))
        r = self.run_quilmo("convert", "none.mid", "-", lang="C")
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (1, b"", b"quilmo: none.mid: cannot open the input file: "
                                  b"No such file or directory\n"))

    def test_standard_input_into_a_file_asks_as_the_job_asks(self):
        self.write("out.fem", b"keep me")
        # --no keeps it without a word, and that is no failure.
        r = self.run_quilmo("convert", "-", "out.fem", "--no", input=SONG, lang="C")
        self.assertEqual((r.returncode, r.stderr.decode()), (0, ""))
        self.assertEqual(self.read("out.fem"), b"keep me")
        r = self.run_quilmo("convert", "-", "out.fem", input=SONG, lang="C")
        self.assertEqual((r.returncode, r.stderr.decode()),
                         (0, 'quilmo: out.fem: the output file exists already. Replace it? n\n'))
        self.assertEqual(self.read("out.fem"), b"keep me")
        r = self.run_quilmo("convert", "-", "out.fem", "--yes", input=SONG)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.read("out.fem"), self.run_quilmo("convert", "-", "-", input=SONG).stdout)
        self.assertEqual(sorted(os.listdir(self.dir)), ["out.fem"])

    def test_what_standard_input_cannot_be(self):
        cases = [
            ("not MIDI", b"hello", "quilmo: standard input: not a Standard MIDI File"),
            ("empty", b"", "quilmo: standard input: not a Standard MIDI File"),
            ("65 tracks", smf(*[track((0, [0xFF, 0x2F, 0]))] * 65),
             "quilmo: standard input: too many tracks: 65 tracks; at most 64"),
            ("cut off", SONG[:-3], "quilmo: standard input: cut off: "
                                   "what could be read was converted"),
        ]
        for name, data, line in cases:
            with self.subTest(name):
                r = self.run_quilmo("convert", "-", "-", input=data, lang="C")
                self.assertEqual(r.stderr.decode(), line + "\n")
                self.assertEqual(r.returncode, 0 if name == "cut off" else 1)
                if name != "cut off":
                    self.assertEqual(r.stdout, b"")

    def test_format_2_and_smpte_division_are_warned_of(self):
        for name, data, words in (
                ("format 2", smf(SONG_TRACK, fmt=2), "format 2"),
                ("smpte", smf(SONG_TRACK, division=0xE728), "SMPTE division")):
            with self.subTest(name):
                path = self.write(name + ".mid", data)
                r = self.run_quilmo("convert", path, self.path(name + ".fem"), lang="C")
                self.assertEqual(r.returncode, 0)
                self.assertTrue(r.stderr.decode().startswith(f"quilmo: {path}: warning: {words}"),
                                r.stderr)
                r = self.run_quilmo("batch", path, "--set", "OutSet.SecName=fem", "--yes")
                self.assertTrue(r.stderr.decode().startswith(f"quilmo: {path}: 警告: "), r.stderr)
        r = self.run_quilmo("convert", self.write("plain.mid", SONG), "plain.fem")
        self.assertEqual(r.stderr, b"")

    def quilmo_into(self, stdout, *args, stdin=subprocess.DEVNULL):
        """quilmo in the scratch directory under LANG=C with stdout given."""
        return subprocess.run([clitest.QUILMO, *args], stdin=stdin, stdout=stdout,
                              stderr=subprocess.PIPE, cwd=self.dir, timeout=60,
                              env=clitest.english_env())

    def test_a_failed_write_to_standard_output_is_said_and_fails(self):
        song = self.write("a.mid", SONG)
        full = "quilmo: standard output: cannot write: No space left on device\n"
        for args in (["dump", song], ["dump", "--json", song], ["dump", "--csv", song],
                     ["settings"], ["--help"], ["convert", "--help"], ["convert", song, "-"],
                     ["convert", song, "o.fem", "--yes", "--report"],
                     ["roll", song, "-"]):
            with self.subTest(args=args), open("/dev/full", "wb") as out:
                r = self.quilmo_into(out, *args)
                self.assertEqual((r.returncode, r.stderr.decode()[-len(full):]), (1, full))
                self.assertEqual(r.stderr.decode().count("quilmo: standard output"), 1)

    def test_a_reader_that_stops_early_ends_the_run_as_it_ends_cat(self):
        # The reader gone before the first write: every command that writes
        # to standard output ends quietly, with cat's status: by SIGPIPE, or
        # 1 where the signal was ignored when the run started.
        song = self.write("a.mid", SONG)
        for ignored in (False, True):
            def closed_pipe(*argv):
                read, write = os.pipe()
                os.close(read)
                keep = (lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)) if ignored else None
                try:
                    return subprocess.run(argv, stdout=write, stderr=subprocess.PIPE,
                                          stdin=subprocess.DEVNULL, cwd=self.dir,
                                          preexec_fn=keep, env=clitest.environment(LANG="C"))
                finally:
                    os.close(write)
            cat = closed_pipe("cat", song)
            self.assertEqual(cat.returncode, 1 if ignored else -signal.SIGPIPE)
            for args in (["dump", song], ["dump", "--json", song], ["dump", "--csv", song],
                         ["settings"], ["--help"], ["convert", song, "-"],
                         ["convert", song, "o.fem", "--yes", "--report"],
                         ["convert", song, "o.fem", "--yes", "--report-json", "-"],
                         ["roll", song, "-"], ["batch", song, "--set", "SecName=.fem", "--yes"]):
                with self.subTest(args=args, ignored=ignored):
                    r = closed_pipe(clitest.QUILMO, *args)
                    quiet = b"quilmo: 1 converted, 0 skipped, 0 failed\n" if "batch" in args else b""
                    self.assertEqual((r.returncode, r.stderr), (cat.returncode, quiet))
        # The batch's files are done all the same.
        self.assertEqual(self.read("a.fem")[:4], b"MThd")

    def test_binary_output_is_refused_on_a_terminal_unless_forced(self):
        song = self.write("a.mid", SONG)
        png = self.run_quilmo("roll", song, "t.png").returncode == 0  # not in every build
        main, side = pty.openpty()
        self.addCleanup(os.close, side)
        # What reaches the terminal, read as it comes (a full terminal blocks).
        shown = []

        def drain():
            while True:
                try:
                    data = os.read(main, 1 << 16)
                except OSError:
                    return
                if not data:
                    return
                shown.append(data)
        reader = threading.Thread(target=drain, daemon=True)
        reader.start()
        self.addCleanup(os.close, main)

        def seen():
            time.sleep(0.2)
            data = b"".join(shown)
            shown.clear()
            return data
        song_line = ("quilmo: a song is not written to a terminal: send standard output to a "
                     "file or a pipe, or give --force")
        png_line = ("quilmo: a PNG picture is not written to a terminal: send standard output "
                    "to a file or a pipe, or give --force")
        for args, line, usage in ((["convert", song, "-"], song_line, "convert"),
                                  (["convert", song, "/dev/stdout"], song_line, "convert"),
                                  (["roll", song, "r.svg", "--png", "-"], png_line, "roll")):
            with self.subTest(args=args):
                r = self.quilmo_into(side, *args)
                self.assertEqual((r.returncode, r.stderr.decode().splitlines()),
                                 (2, [line, f"(see quilmo {usage} --help)"]))
                self.assertFalse(os.path.exists(self.path("r.svg")))
                if usage == "roll" and not png:
                    continue
                forced = self.quilmo_into(side, *args, "--force")
                # (A sanitizer's build adds its own lines on stderr for fontconfig.)
                self.assertEqual(forced.returncode, 0, forced.stderr)
                self.assertNotIn(b"quilmo:", forced.stderr)
                self.assertIn(b"PNG" if usage == "roll" else b"MThd", seen())
                if os.path.exists(self.path("r.svg")):
                    os.remove(self.path("r.svg"))
        r = self.quilmo_into(side, "convert", song, "-", "-f")
        self.assertEqual(r.returncode, 0)
        # In Japanese too; text to a terminal is no fault.
        r = subprocess.run([clitest.QUILMO, "convert", song, "-"], stdout=side,
                           stderr=subprocess.PIPE, env=clitest.environment(LANG="ja_JP.UTF-8"))
        self.assertEqual(r.stderr.decode().splitlines()[0],
                         "quilmo: 曲は端末には書き出しません: 標準出力をファイルかパイプに送るか、"
                         "--force を指定してください")
        for args in (["dump", song], ["roll", song, "-"], ["settings"]):
            self.assertEqual(self.quilmo_into(side, *args).returncode, 0, args)

    def test_standard_input_is_held_to_its_header_and_the_limit(self):
        # Not a song from its first bytes on: no more is read.
        for args in (["dump", "-"], ["convert", "-", "-"], ["convert", "-", "o.fem"]):
            with self.subTest(args=args), open("/dev/zero", "rb") as zero:
                t = time.monotonic()
                r = self.quilmo_into(subprocess.PIPE, *args, stdin=zero)
                self.assertLess(time.monotonic() - t, 10)
                self.assertEqual(r.returncode, 1, r.stderr)
                if args[0] == "convert":
                    self.assertEqual(r.stdout, b"")
        # A header, then more than 1 GiB: refused at the limit.
        head = "".join("\\%03o" % b for b in SONG[:14])
        p = subprocess.Popen("(printf '%s'; head -c 1100000000 /dev/zero) | '%s' convert - -"
                             % (head, clitest.QUILMO), shell=True, cwd=self.dir,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=clitest.english_env())
        out, err = p.communicate(timeout=120)
        self.assertEqual((p.returncode, out, err.decode()),
                         (1, b"", "quilmo: standard input: larger than 1 GiB, which is not read\n"))

    def test_a_report_beside_a_stream_goes_where_it_can_be_read(self):
        song = self.write("a.mid", SONG)
        # The song on stdout: the table on stderr, JSON refused.
        r = self.run_quilmo("convert", song, "-", "--report", lang="C")
        self.assertEqual((r.returncode, r.stdout[:4]), (0, b"MThd"))
        self.assertIn("Conversion report", r.stderr.decode())
        for args in (["--report=json"], ["--report-json", "-"]):
            r = self.run_quilmo("convert", song, "-", *args, lang="C")
            self.assertEqual((r.returncode, r.stdout), (2, b""), args)
            self.assertIn("would both write standard output", r.stderr.decode())
        # A song from stdin reports like any other.
        r = self.run_quilmo("convert", "-", "o.fem", "--report-json", "r.json", input=SONG)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(json.loads(self.read("r.json"))["input"], "-")
        # "-" as the report's file is stdout.
        r = self.run_quilmo("convert", song, "o.fem", "--yes", "--report-json", "-")
        self.assertTrue(json.loads(r.stdout)["converted"])
        # A batch's JSON alone on stdout, its lines on stderr.
        r = self.run_quilmo("batch", song, "--set", "OutSet.SecName=.fem", "--yes",
                            "--report=json", lang="C")
        self.assertEqual(len(json.loads(r.stdout)["files"]), 1)
        self.assertIn(" -> ", r.stderr.decode())

    def test_streams_named_as_files_are_written_as_streams(self):
        # /dev/stdout, /dev/stderr and /proc/self/fd/N name a pipe here: no
        # file can take their place, so each is written as "-" is.
        song = self.write("a.mid", SONG)
        self.assertEqual(self.run_quilmo("convert", song, "file.fem").returncode, 0)
        converted = self.read("file.fem")
        read_end, write_end = os.pipe()
        os.set_blocking(read_end, False)  # what a run did not write is not waited for
        self.addCleanup(os.close, read_end)
        fd = "/proc/self/fd/%d" % write_end
        png = self.run_quilmo("roll", song, "t.png").returncode == 0  # not in every build
        # (args, where the bytes go: stdout, stderr or the pipe of fd, how they begin)
        cases = [(["convert", song, "/dev/stdout"], "stdout", converted),
                 (["convert", song, "/dev/stderr"], "stderr", converted),
                 (["convert", "-", fd], "pipe", converted),
                 (["convert", song, "/dev/fd/%d" % write_end, "--report"], "pipe", converted),
                 (["roll", song, "/dev/stdout"], "stdout", b"<?xml"),
                 (["roll", song, "r.svg", "--yes", "--png", fd], "pipe", b"\x89PNG"),
                 (["convert", song, "o.fem", "--yes", "--report-json", "/dev/stdout"], "stdout",
                  b"{\n  \"input\""),
                 (["batch", song, "--yes", "--set", "OutSet.SecName=.fem", "--report-json",
                   "/dev/stdout"], "stdout", b"{\n  \"settings\"")]
        for args, where, bytes_ in cases:
            with self.subTest(args=args[-1], command=args[0]):
                if "--png" in args and not png:
                    continue
                r = subprocess.run([clitest.QUILMO, *args], cwd=self.dir, input=SONG,
                                   capture_output=True, pass_fds=(write_end,),
                                   env=clitest.english_env(), timeout=60)
                got = {"stdout": r.stdout, "stderr": r.stderr}.get(where)
                if where == "pipe":
                    try:
                        got = os.read(read_end, 1 << 16)
                    except BlockingIOError:
                        got = b""
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(got if bytes_ is converted else got[:len(bytes_)], bytes_)
                self.assertNotIn(b"cannot", r.stderr)
        os.close(write_end)
        # A regular file behind /dev/stdout is replaced whole, as any file.
        with open(self.path("out.fem"), "wb") as out:
            r = self.quilmo_into(out, "convert", song, "/dev/stdout", "--yes")
        self.assertEqual((r.returncode, r.stderr, self.read("out.fem")), (0, b"", converted))
        # A stream that takes nothing is said by the name given.
        with open("/dev/full", "wb") as out:
            r = self.quilmo_into(out, "convert", song, "/dev/stdout")
        self.assertEqual((r.returncode, r.stderr.decode()),
                         (1, "quilmo: /dev/stdout: cannot write: No space left on device\n"))

    def test_roll_follows_its_output(self):
        song = self.write("a.mid", SONG)
        r = self.run_quilmo("roll", song, "-", lang="C")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.lstrip().startswith(b"<"), r.stdout[:40])
        self.assertIn(b"<svg", r.stdout)
        self.assertFalse(os.path.exists(self.path("-")))
        r = self.run_quilmo("roll", song, self.path("r.png"), lang="C")
        if r.returncode == 0:
            self.assertEqual(self.read("r.png")[:8], b"\x89PNG\r\n\x1a\n")
        else:  # a build without PNG says so, and writes nothing
            self.assertIn("PNG", r.stderr.decode())
            self.assertFalse(os.path.exists(self.path("r.png")))
        r = self.run_quilmo("roll", song, "-", "--png", "-", lang="C")
        self.assertEqual((r.returncode, r.stdout), (2, b""))


if __name__ == "__main__":
    clitest.main()
