#!/usr/bin/python3
"""`quilmo batch`: the window's dropped-file batch over the arguments, one
line per file as it ends, every message naming its file, and TopName saved
so that the next batch goes on counting; --jobs gives the run of one job."""
import os
import random
import resource
import subprocess
import time

import clitest
from clitest import SONG, smf, track


class BatchCommand(clitest.ScratchDir):
    def test_numbering_continues_from_one_batch_to_the_next(self):
        ini = ("; kept as it is\r\n[Tools]\r\nEditor=vi\r\n"
               "[OutSet]\r\nTopName=AB998\r\nSecName=.fem\r\n")
        self.write("quilmo.ini", ini)
        z, x, y = (self.write(n, SONG) for n in ("z.mid", "x.mid", "y.mid"))
        r = self.run_quilmo("batch", z, x, y)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode().splitlines(), [
            f"{x} -> {self.path('AB998x.fem')}: 変換しました",
            f"{y} -> {self.path('AB999y.fem')}: 変換しました",
            f"{z} -> {self.path('AB000z.fem')}: 変換しました",
        ])
        self.assertEqual(self.read("quilmo.ini").decode(), ini.replace("AB998", "AB001"))
        self.assertEqual(self.read("AB998x.fem")[:4], b"MThd")

        r = self.run_quilmo("batch", x, lang="C")
        self.assertEqual(r.stdout.decode(), f"{x} -> {self.path('AB001x.fem')}: converted\n")
        self.assertIn(b"TopName=AB002\r\n", self.read("quilmo.ini"))

    def test_ini_and_set_choose_the_settings_and_the_file_that_is_written(self):
        ini = self.path("elsewhere.ini")
        song = self.write("in/song.mid", SONG)
        r = self.run_quilmo("batch", song, "--ini", ini, "--set", "OutSet.TopName=ZZ010",
                            "--set", "OutSet.OutDir=out", "--set", "outset.secname=mid",
                            lang="C")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr.decode(), f"quilmo: {ini}: not found: defaults used\n"
                         "quilmo: 1 converted, 0 skipped, 0 failed\n")
        self.assertEqual(r.stdout.decode(),
                         f"{song} -> {self.path('in', 'out', 'ZZ010song.mid')}: converted\n")
        with open(ini, "rb") as f:
            self.assertEqual(f.read(), b"[OutSet]\r\nTopName=ZZ011\r\n")  # that key only
        self.assertFalse(os.path.exists(self.path("quilmo.ini")))

    def test_each_line_names_its_file_and_comes_as_the_file_ends(self):
        song = self.write("b.mid", SONG)
        missing = self.path("a.mid")
        r = self.run_quilmo("batch", song, missing, "--set", "OutSet.SecName=.fem", merged=True)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout.decode().splitlines(), [
            f"quilmo: {missing}: 入力ファイルを開けません: "
            "そのようなファイルやディレクトリはありません",
            f"{missing} -> {self.path('a.fem')}: 変換しませんでした",
            f"{song} -> {self.path('b.fem')}: 変換しました",
            "quilmo: 変換 1, スキップ 0, 失敗 1",
        ])
        # Without a TopName there is nothing to carry on: no settings file.
        self.assertFalse(os.path.exists(self.path("quilmo.ini")))

    def test_a_directory_that_cannot_be_made_stops_the_batch(self):
        a = self.write("a.mid", SONG)
        b = self.write("b.mid", SONG)
        r = self.run_quilmo("batch", a, b, "--set", "OutSet.TopName=AB123",
                            "--set", "OutSet.OutDir=x/y", lang="C", merged=True)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout.decode().splitlines(), [
            f"quilmo: {self.path('x', 'y')}: cannot create the output directory: "
            "No such file or directory",
            f"{a} -> {self.path('x', 'y', 'AB123a.mid')}: not converted: "
            "output directory could not be created, batch stopped",
            f"{b}: not converted: batch stopped before this file",
            "quilmo: 0 converted, 0 skipped, 2 failed",
        ])
        # No quilmo.ini here: the number is kept in the user's settings.
        self.assertFalse(os.path.exists(self.path("quilmo.ini")))
        self.assertIn(b"TopName=AB123\r\n", clitest.read(self.config_ini()))

    def test_without_names_nothing_converts_and_one_line_says_so(self):
        a = self.write("a.mid", SONG)
        b = self.write("b.fem", SONG)
        config = os.environ["XDG_CONFIG_HOME"]
        for lang, line in (
                ("C", "quilmo: every output name would be its input's, so nothing was "
                 "converted: give TopName, SecName or OutDir, e.g. --set TopName=S0001 or "
                 "--set SecName=.fem\n"),
                ("ja_JP.UTF-8", "quilmo: すべての出力名が入力と同じになるため、何も変換しませんでした。"
                 "TopName, SecName, OutDir のどれかを指定してください "
                 "(例: --set TopName=S0001 か --set SecName=.fem)\n")):
            for extra in ([], ["--set", "SecName=.mid"], ["--jobs", "2", "--yes"]):
                with self.subTest(lang=lang, extra=extra):
                    files = [a] if extra[1:2] == ["SecName=.mid"] else [a, b]
                    r = self.run_quilmo("batch", *files, *extra, lang=lang)
                    self.assertEqual((r.returncode, r.stdout, r.stderr.decode()), (2, b"", line))
                    # Nothing made: neither the settings folder nor its file.
                    self.assertEqual(os.listdir(config), [])
        self.assertEqual(self.read("a.mid"), SONG)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.mid", "b.fem"])
        # Some outputs are their inputs: said per file, and no hint.
        r = self.run_quilmo("batch", a, b, "--set", "SecName=.fem", lang="C", merged=True)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout.decode().splitlines(), [
            f"{a} -> {self.path('a.fem')}: converted",
            f"quilmo: {b}: input and output are the same file: not converted",
            f"{b} -> {b}: not converted",
            "quilmo: 1 converted, 0 skipped, 1 failed",
        ])

    def test_a_topname_the_dialog_would_refuse_is_warned_of_with_the_names_it_gives(self):
        s = self.write("s.mid", SONG)
        ini = self.path("quilmo.ini")
        rule = 'five characters of letters, digits, "_" and "-", the last a digit (or empty)'
        self.write("quilmo.ini", "[OutSet]\nTopName=AB\nSecName=.fem\n")
        for lang, name, line in (
                ("C", "AB0s.fem",
                 f"quilmo: {ini}: warning: OutSet.TopName=AB is not {rule}, as the output dialog "
                 "takes it: the names of this batch begin with AB0, those of the next batch "
                 "with AB00"),
                ("ja_JP.UTF-8", "AB00s.fem",
                 f"quilmo: {ini}: 警告: OutSet.TopName=AB0 は出力ダイアログが受け付ける"
                 '英数字と "_"、"-" からなり最後が数字の 5 文字 (または空)ではありません: '
                 "このバッチの出力名は AB00、次のバッチの出力名は AB000 で始まります")):
            with self.subTest(lang=lang):
                r = self.run_quilmo("batch", s, lang=lang)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr.decode().splitlines()[0], line)
                self.assertTrue(os.path.exists(self.path(name)))
        # A TopName the dialog takes: no warning.
        self.write("quilmo.ini", "[OutSet]\nTopName=AB001\nSecName=.fem\n")
        self.assertNotIn(b"warning", self.run_quilmo("batch", s, lang="C").stderr)

    def test_usage_errors(self):
        for args in (["batch"], ["batch", "a.mid", "--set", "OutSet.Nothing=1"],
                     ["batch", "a.mid", "--set", "TopName"],
                     ["batch", "a.mid", "--jobs", "4"],
                     ["batch", "a.mid", "--jobs", "0", "--yes"],
                     ["batch", "a.mid", "--jobs", "x", "--yes"]):
            with self.subTest(args=args):
                r = self.run_quilmo(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertFalse(os.path.exists(self.path("quilmo.ini")))


class Jobs(clitest.ScratchDir):
    """--jobs N: the files, TopName, lines and their order of one job."""

    def tree(self, root, count):
        songs = [smf(track((0, [0x90, 60 + n % 12, 100]), (480 + n, [0x80, 60, 0]),
                           (0, [0xFF, 0x2F, 0]))) for n in range(count)]
        paths = []
        for n in range(count):
            name = os.path.join(root, f"d{n % 7}", f"s{n:04d}.mid")
            paths.append(self.write(name, songs[n]))
        # Trouble that must stay in its place: a missing file, a file that
        # is not MIDI, two names of one file, outputs that exist already.
        paths.insert(count // 3, self.path(root, "missing.mid"))
        paths.append(self.write(os.path.join(root, "d1", "text.mid"), b"hello"))
        paths.append(paths[5])
        self.write(os.path.join(root, "d2", "out", "AB" + "0" * 3 + "x.fem"), b"old")
        self.write(os.path.join(root, "quilmo.ini"),
                   "[OutSet]\r\nTopName=AB990\r\nSecName=.fem\r\nOutDir=out\r\n")
        return paths

    def run_tree(self, root, count, jobs, answer):
        paths = self.tree(root, count)
        start = time.monotonic()
        r = self.run_quilmo("batch", *paths, answer, "--jobs", str(jobs),
                            "--ini", self.path(root, "quilmo.ini"), lang="C")
        elapsed = time.monotonic() - start
        out = r.stdout.decode().replace(self.path(root), "ROOT")
        err = r.stderr.decode().replace(self.path(root), "ROOT")
        files = {}
        for top, _, names in os.walk(self.path(root)):
            for name in names:
                p = os.path.join(top, name)
                with open(p, "rb") as f:
                    files[os.path.relpath(p, self.path(root))] = f.read()
        return r.returncode, out, err, files, elapsed

    def test_eight_jobs_give_the_run_of_one(self):
        count = int(os.environ.get("QUILMO_JOBS_FILES", "1000"))
        for answer in ("--yes", "--no"):
            with self.subTest(answer=answer):
                one = self.run_tree("one" + answer, count, 1, answer)
                eight = self.run_tree("eight" + answer, count, 8, answer)
                self.assertEqual(one[:4], eight[:4])
                self.assertEqual(one[0], 1)
                self.assertIn("ROOT/missing.mid: cannot open the input file", one[2])
                self.assertIn(b"TopName=AB", one[3]["quilmo.ini"])
                print(f"\n{count} files {answer}: --jobs 1 {one[4]:.2f} s, "
                      f"--jobs 8 {eight[4]:.2f} s")

    def test_a_low_limit_of_open_files_only_makes_the_groups_and_workers_fewer(self):
        # Each output waiting to land holds its file open until its group
        # lands, and each worker its input and its output: under a low limit
        # of open files the groups shrink and the workers too, and every file
        # that one job converts under the lowest limit still converts.
        paths = [self.write(f"s{n:03d}.mid", SONG) for n in range(150)]
        for files, jobs in ((48, "1"), (48, "4"), (12, "1"), (24, "8"), (16, "8")):
            with self.subTest(files=files, jobs=jobs):
                out = f"out{files}-{jobs}"
                r = subprocess.run([clitest.QUILMO, "batch", *paths, "--yes", "--jobs", jobs,
                                    "--set", f"OutSet.OutDir={out}"],
                                   cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True,
                                   preexec_fn=lambda: resource.setrlimit(
                                       resource.RLIMIT_NOFILE, (files, files)), timeout=120)
                self.assertEqual(r.returncode, 0, r.stderr.decode()[-500:])
                self.assertEqual(len(os.listdir(self.path(out))), 150)

    # Names of a few files, each spelled in several ways: "./", "..", an
    # absolute path, letter case, a symbolic and a hard link, a link to a
    # file that does not exist yet, and outputs that other entries read.
    SPELLINGS = ["a.mid", "./a.mid", "d/../a.mid", "ROOT/a.mid", "sym.mid", "hard.mid",
                 "b.mid", "d/b.mid", "x.mid", "x.MID", "d/../x.MID", "d/../d/b.mid",
                 "out/a.fem", "out/../out/a.fem", "out/AB001a.fem", "out/a.mid", "out/x.fem",
                 "ahead.mid", "out/b.fem", "d/out/b.mid"]

    def spelled_tree(self, root):
        os.makedirs(os.path.join(root, "d", "out"))
        os.makedirs(os.path.join(root, "out"))
        for n, name in enumerate(["a.mid", "b.mid", "x.mid", "x.MID", "d/b.mid"]):
            with open(os.path.join(root, name), "wb") as f:
                f.write(smf(track((0, [0x90, 60 + n, 100]), (480 + n, [0x80, 60 + n, 0]),
                                  (0, [0xFF, 0x2F, 0]))))
        os.symlink("a.mid", os.path.join(root, "sym.mid"))
        os.link(os.path.join(root, "b.mid"), os.path.join(root, "hard.mid"))
        os.symlink("out/a.fem", os.path.join(root, "ahead.mid"))  # made by the batch
        with open(os.path.join(root, "out", "b.fem"), "wb") as f:
            f.write(b"old")
        with open(os.path.join(root, "quilmo.ini"), "wb") as f:
            f.write(b"")  # where TopName is saved

    def run_spelled(self, root, paths, settings, answer, jobs):
        self.spelled_tree(root)
        args = [p.replace("ROOT", root) for p in paths]
        sets = [a for k, v in settings.items() for a in ("--set", f"OutSet.{k}={v}")]
        env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_MESSAGES")}
        env["LANG"] = "C"
        r = subprocess.run([clitest.QUILMO, "batch", *args, answer, "--jobs", str(jobs), *sets],
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, cwd=root, env=env, timeout=120)
        files = {}
        for top, _, names in os.walk(root):
            for name in names:
                p = os.path.join(top, name)
                key = os.path.relpath(p, root)
                if os.path.islink(p):
                    files[key] = os.readlink(p)
                else:
                    with open(p, "rb") as f:
                        files[key] = f.read()
        return (r.returncode, r.stdout.decode().replace(root, "ROOT"),
                r.stderr.decode().replace(root, "ROOT"), files)

    def test_any_spelling_of_one_file_waits_as_one_job_would(self):
        rng = random.Random(int(os.environ.get("QUILMO_JOBS_SEED", "16")))
        layouts = [{"SecName": ".fem", "OutDir": "out", "TopName": ""},
                   {"SecName": ".fem", "OutDir": "out", "TopName": "AB000"},
                   {"SecName": "", "OutDir": "out", "TopName": ""},
                   {"SecName": ".fem", "OutDir": "", "TopName": ""}]
        # The three lists that once differed, then random ones.
        lists = [(["x.mid", "./x.mid"], layouts[3], "--no"),
                 (["d/../x.mid", "x.MID"], layouts[3], "--yes"),
                 (["a.mid", "out/../out/a.fem"], layouts[0], "--yes")]
        for _ in range(int(os.environ.get("QUILMO_JOBS_LISTS", "60"))):
            paths = [rng.choice(self.SPELLINGS) for _ in range(rng.randint(2, 12))]
            lists.append((paths, rng.choice(layouts), rng.choice(["--yes", "--no"])))
        for n, (paths, settings, answer) in enumerate(lists):
            jobs = rng.choice([2, 3, 4, 8])
            with self.subTest(paths=paths, settings=settings, answer=answer, jobs=jobs):
                one = self.run_spelled(self.path(f"one{n}"), paths, settings, answer, 1)
                many = self.run_spelled(self.path(f"many{n}"), paths, settings, answer, jobs)
                self.assertEqual(one, many)
                self.assertEqual([], [f for f in one[3] if "quilmo-tmp" in f])
        # The second spelling's output exists by then, kept by --no: no failure.
        self.assertEqual(self.run_spelled(self.path("case1"), *lists[0][:3], 1)[0], 0)


if __name__ == "__main__":
    clitest.main()
