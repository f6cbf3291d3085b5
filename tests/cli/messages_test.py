#!/usr/bin/python3
"""The lines a user meets, word for word in both languages: every error is
"quilmo: FILE: what happened: reason", usage errors name the command's own
help, success is quiet, a kept output is no failure, a batch ends with its
count, and a song that comes out without notes is warned of. Each case is
a row: the arguments, the exit status, and stderr under LANG=C and under
LANG=ja_JP.UTF-8 (stdout where it matters)."""
import os

import clitest
from clitest import SONG, smf, track

DRUMS = smf(track((0, [0x99, 36, 100]), (480, [0x89, 36, 0]), (0, [0xFF, 0x2F, 0])))
SILENT = smf(track((0, [0xC0, 5]), (0, [0xFF, 0x2F, 0])))
MANY = smf(*[track((0, [0xFF, 0x2F, 0]))] * 65)

# (name, args, status, stderr in English, stderr in Japanese)
CASES = [
    ("missing input", ["convert", "missing.mid", "o.fem"], 1,
     ["quilmo: missing.mid: cannot open the input file: No such file or directory"],
     ['quilmo: missing.mid: 入力ファイルを開けません: '
      "そのようなファイルやディレクトリはありません"]),
    ("no such folder", ["convert", "a.mid", "/nonexist/dir/a.fem"], 1,
     ["quilmo: /nonexist/dir/a.fem: cannot create the output file: No such file or directory"],
     ['quilmo: /nonexist/dir/a.fem: 出力ファイルを作れません: '
      "そのようなファイルやディレクトリはありません"]),
    ("a folder as input", ["convert", "songs", "o.fem"], 1,
     ["quilmo: songs: cannot open the input file: is a directory"],
     ['quilmo: songs: 入力ファイルを開けません: ディレクトリです']),
    ("a folder as output", ["convert", "a.mid", "songs"], 1,
     ["quilmo: songs: cannot create the output file: is a directory"],
     ["quilmo: songs: 出力ファイルを作れません: ディレクトリです"]),
    ("a folder as the batch's output", ["batch", "a.mid", "--set", "SecName=.out", "--yes"], 1,
     ["quilmo: a.out: cannot create the output file: is a directory",
      "quilmo: 0 converted, 0 skipped, 1 failed"],
     ["quilmo: a.out: 出力ファイルを作れません: ディレクトリです", "quilmo: 変換 0, スキップ 0, 失敗 1"]),
    ("too many tracks", ["convert", "many.mid", "o.fem"], 1,
     ["quilmo: many.mid: too many tracks: 65 tracks; at most 64"],
     ["quilmo: many.mid: トラックオーバー!!: 65 トラック (最大 64)"]),
    ("no song", ["convert", "text.mid", "o.fem"], 1,
     ["quilmo: text.mid: not a Standard MIDI File"],
     ['quilmo: text.mid: スタンダードMIDIファイルではありません']),
    ("same file", ["convert", "a.mid", "./a.mid"], 1,
     ["quilmo: a.mid: input and output are the same file: not converted"],
     ["quilmo: a.mid: 入力と出力ファイル名が同じ為 無視します"]),
    ("extra argument", ["convert", "a.mid", "o.fem", "c.fem"], 2,
     ["quilmo: unexpected argument c.fem", "(see quilmo convert --help)"],
     ["quilmo: 余分な引数: c.fem", "(quilmo convert --help を参照)"]),
    ("missing argument", ["roll", "a.mid"], 2,
     ["quilmo: roll needs INPUT and OUTPUT", "(see quilmo roll --help)"],
     ["quilmo: roll には入力と出力が必要です", "(quilmo roll --help を参照)"]),
    # Each command's count of operands: too few, too many.
    ("convert without OUTPUT", ["convert", "a.mid"], 2,
     ["quilmo: convert needs INPUT and OUTPUT", "(see quilmo convert --help)"],
     ["quilmo: convert には入力と出力が必要です", "(quilmo convert --help を参照)"]),
    ("roll of three", ["roll", "a.mid", "r.svg", "s.svg"], 2,
     ["quilmo: unexpected argument s.svg", "(see quilmo roll --help)"],
     ["quilmo: 余分な引数: s.svg", "(quilmo roll --help を参照)"]),
    ("batch of none", ["batch", "--yes"], 2,
     ["quilmo: batch needs at least one FILE", "(see quilmo batch --help)"],
     ["quilmo: batch にはファイルが必要です", "(quilmo batch --help を参照)"]),
    ("dump of none", ["dump", "--csv"], 2,
     ["quilmo: dump needs one FILE", "(see quilmo dump --help)"],
     ["quilmo: dump にはファイルを一つ指定します", "(quilmo dump --help を参照)"]),
    ("dump of two", ["dump", "a.mid", "exists.mid"], 2,
     ["quilmo: unexpected argument exists.mid", "(see quilmo dump --help)"],
     ["quilmo: 余分な引数: exists.mid", "(quilmo dump --help を参照)"]),
    ("settings of a file", ["settings", "a.mid", "--path"], 2,
     ["quilmo: unexpected argument a.mid", "(see quilmo settings --help)"],
     ["quilmo: 余分な引数: a.mid", "(quilmo settings --help を参照)"]),
    # The options are refused before the operands are counted.
    ("options first", ["convert", "a.mid", "--yes", "--no"], 2,
     ["quilmo: --yes and --no exclude each other", "(see quilmo convert --help)"],
     ["quilmo: --yes と --no は同時に指定できません", "(quilmo convert --help を参照)"]),
    ("command typo", ["conver", "a.mid", "o.fem"], 2,
     ["quilmo: unknown command conver (did you mean convert?)", "(see quilmo --help)"],
     ["quilmo: 不明なコマンド: conver (候補: convert)", "(quilmo --help を参照)"]),
    ("option typo", ["batch", "a.mid", "--jbos", "2"], 2,
     ["quilmo: unknown option --jbos (did you mean --jobs?)", "(see quilmo batch --help)"],
     ["quilmo: 不明なオプション: --jbos (候補: --jobs)", "(quilmo batch --help を参照)"]),
    ("TopName", ["settings", "--set", "OutSet.TopName=AB"], 2,
     ['quilmo: OutSet.TopName takes five characters of letters, digits, "_" and "-", '
      'the last a digit (or empty), not "AB"', "(see quilmo settings --help)"],
     ['quilmo: OutSet.TopName には 英数字と "_"、"-" からなり最後が数字の 5 文字 (または空) を'
      '指定します: "AB"', "(quilmo settings --help を参照)"]),
    ("roll into another kind of picture", ["roll", "a.mid", "out.jpg"], 2,
     ['quilmo: out.jpg: roll writes .svg or .png ("-": SVG on standard output)',
      "(see quilmo roll --help)"],
     ['quilmo: out.jpg: roll の出力は .svg か .png です ("-" は SVG を標準出力に)',
      "(quilmo roll --help を参照)"]),
    ("not an option of the command", ["roll", "a.mid", "r.svg", "--report"], 2,
     ["quilmo: unknown option --report", "(see quilmo roll --help)"],
     ["quilmo: 不明なオプション: --report", "(quilmo roll --help を参照)"]),
    ("a flag given a value", ["convert", "a.mid", "o.fem", "--yes=maybe"], 2,
     ['quilmo: --yes does not take "maybe"', "(see quilmo convert --help)"],
     ['quilmo: --yes には "maybe" を指定できません', "(quilmo convert --help を参照)"]),
    ("operands after --", ["convert", "--", "-a.mid", "-o.fem"], 0, [], []),
    ("replaced with --yes", ["convert", "a.mid", "exists.fem", "--yes"], 0, [], []),
    ("kept with --no", ["convert", "a.mid", "exists.fem", "--no"], 0, [], []),
    ("kept, nobody to ask", ["convert", "a.mid", "exists.fem"], 0,
     ["quilmo: exists.fem: the output file exists already. Replace it? n"],
     ['quilmo: exists.fem: 出力ファイルがすでに存在します。上書きしますか? n']),
    ("quiet success", ["batch", "a.mid", "--set", "OutSet.SecName=.fem", "--quiet"], 0, [], []),
    ("quiet failure", ["batch", "missing.mid", "--set", "OutSet.SecName=.fem", "-q"], 1,
     ["quilmo: missing.mid: cannot open the input file: No such file or directory"],
     ['quilmo: missing.mid: 入力ファイルを開けません: '
      "そのようなファイルやディレクトリはありません"]),
    ("verbose", ["convert", "a.mid", "v.fem", "--verbose"], 0,
     ["quilmo: a.mid -> v.fem: 1 notes in, 1 out"], ["quilmo: a.mid -> v.fem: ノート 1 → 1"]),
    ("quiet before the command", ["-q", "batch", "a.mid", "missing.mid", "--set",
                                               "OutSet.SecName=.fem"], 1,
     ["quilmo: missing.mid: cannot open the input file: No such file or directory"],
     ['quilmo: missing.mid: 入力ファイルを開けません: '
      "そのようなファイルやディレクトリはありません"]),
    ("verbose before the command", ["--verbose", "convert", "a.mid", "v.fem"], 0,
     ["quilmo: a.mid -> v.fem: 1 notes in, 1 out"], ["quilmo: a.mid -> v.fem: ノート 1 → 1"]),
    ("only a flag", ["-q"], 2, ["quilmo: no command given", "(see quilmo --help)"],
     ["quilmo: コマンドがありません", "(quilmo --help を参照)"]),
    ("drums only", ["convert", "drums.mid", "d.fem"], 0,
     ["quilmo: drums.mid: warning: the output holds no notes: every channel that holds notes "
      "is left out: channel 10"],
     ["quilmo: drums.mid: 警告: 出力にノートがありません: ノートのあるチャンネルはすべて"
      "変換しません: チャンネル 10"]),
    ("no notes", ["convert", "silent.mid", "s.fem"], 0,
     ["quilmo: silent.mid: warning: the output holds no notes"],
     ["quilmo: silent.mid: 警告: 出力にノートがありません"]),
    ("batch count", ["batch", "a.mid", "missing.mid", "exists.mid", "--set",
                     "OutSet.SecName=.fem", "--no"], 1,
     ["quilmo: missing.mid: cannot open the input file: No such file or directory",
      "quilmo: 1 converted, 1 skipped, 1 failed"],
     ['quilmo: missing.mid: 入力ファイルを開けません: '
      "そのようなファイルやディレクトリはありません",
      "quilmo: 変換 1, スキップ 1, 失敗 1"]),
    ("batch of a folder", ["batch", "songs", "--set", "OutSet.SecName=.fem"], 1,
     ["quilmo: songs: cannot open the input file: is a directory",
      "quilmo: 0 converted, 0 skipped, 1 failed"],
     ['quilmo: songs: 入力ファイルを開けません: ディレクトリです',
      "quilmo: 変換 0, スキップ 0, 失敗 1"]),
    ("skipping is no failure", ["batch", "exists.mid", "--set", "OutSet.SecName=.fem", "--no"], 0,
     ["quilmo: 0 converted, 1 skipped, 0 failed"], ["quilmo: 変換 0, スキップ 1, 失敗 0"]),
]


class Messages(clitest.ScratchDir):
    def fixtures(self, folder):
        """A folder of the files the cases use, as the scratch directory."""
        self.dir = os.path.join(self.tmp.name, folder)
        os.makedirs(self.dir)
        for name, data in (("a.mid", SONG), ("exists.mid", SONG), ("exists.fem", b"old"),
                           ("drums.mid", DRUMS), ("silent.mid", SILENT), ("many.mid", MANY),
                           ("text.mid", b"not a song"), ("-a.mid", SONG)):
            self.write(name, data)
        os.mkdir(self.path("songs"))
        os.mkdir(self.path("a.out"))

    def test_every_message_in_both_languages(self):
        for n, (name, args, status, english, japanese) in enumerate(CASES):
            for lang, lines in (("C", english), ("ja_JP.UTF-8", japanese)):
                with self.subTest(name, lang=lang):
                    self.fixtures("%d-%s" % (n, lang))
                    r = self.run_quilmo(*args, lang=lang)
                    self.assertEqual((r.returncode, r.stderr.decode().splitlines()),
                                     (status, lines))
                    # What was kept stays as it was.
                    self.assertEqual(self.read("exists.fem") == b"old",
                                     "--yes" not in args or "exists.fem" not in args)

    def test_the_batch_says_each_file_on_stdout_and_quiet_only_what_failed(self):
        args = ["batch", "a.mid", "missing.mid", "exists.mid", "--set", "OutSet.SecName=.fem",
                "--no"]
        self.fixtures("lines")
        self.assertEqual(self.run_quilmo(*args, lang="C").stdout.decode().splitlines(), [
            "a.mid -> a.fem: converted",
            "exists.mid -> exists.fem: skipped: the output exists",
            "missing.mid -> missing.fem: not converted"])
        self.fixtures("quiet")
        self.assertEqual(self.run_quilmo(*args, "--quiet", lang="C").stdout.decode(),
                         "missing.mid -> missing.fem: not converted\n")

    def test_the_help_says_what_is_true(self):
        self.fixtures("help")
        commands = ["convert", "batch", "settings", "dump", "roll"]
        for lang in ("C", "ja_JP.UTF-8"):
            with self.subTest(lang=lang):
                helps = {}
                for command in commands:
                    own = self.run_quilmo(command, "--help", lang=lang)
                    self.assertEqual(own.returncode, 0)
                    helps[command] = own.stdout.decode()
                    # -h COMMAND, --help COMMAND and help COMMAND are COMMAND --help.
                    for first in ("-h", "--help", "help"):
                        r = self.run_quilmo(first, command, lang=lang)
                        self.assertEqual((r.returncode, r.stdout), (0, own.stdout), first)
                    # One blank between the words of the usage line.
                    self.assertNotIn("  ", helps[command].splitlines()[0])
                    # -v where it adds a line: the notes of each converted file.
                    self.assertEqual("--verbose" in helps[command],
                                     command in ("convert", "batch"), command)
                self.assertTrue(helps["settings"].startswith(
                    "usage: quilmo settings [OPTIONS]\n" if lang == "C" else
                    "使い方: quilmo settings [オプション]\n"))
                # The window is QUILMO's, and only a batch speaks of it, as a drop.
                window = "QUILMO's window" if lang == "C" else "QUILMOのウィンドウ"
                top = self.run_quilmo("--help", lang=lang).stdout.decode()
                for text in [top] + list(helps.values()):
                    plain = text.replace(window, "")
                    self.assertNotIn("window", plain.lower())
                    self.assertNotIn("ウィンドウ", plain)
                    self.assertNotIn("Windows", plain)
                self.assertIn(window, helps["batch"])
                self.assertIn(window, top)
        r = self.run_quilmo("-h", "conver", lang="C")
        self.assertEqual((r.returncode, r.stderr.decode().splitlines()[0]),
                         (2, "quilmo: unknown command conver (did you mean convert?)"))


if __name__ == "__main__":
    clitest.main()
