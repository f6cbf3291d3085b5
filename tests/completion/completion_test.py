#!/usr/bin/python3
"""The bash completion sourced and asked for what a TAB would show, the
words split as bash splits them ("=" is a word of its own), and once in an
interactive bash on a terminal, TAB typed; the zsh one with the shell's
completion built-ins replaced by ones that print."""
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

QUILMO, COMPLETION = (os.path.abspath(p) for p in sys.argv[1:3])
BIN = os.path.dirname(os.path.abspath(QUILMO))

BASH_DRIVER = r"""
source "$1/quilmo.bash"
shift
COMP_WORDS=("$@")
COMP_CWORD=$(( $# - 1 ))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
_quilmo 2>/dev/null
printf '%s\n' "${COMPREPLY[@]}"
"""

ZSH_DRIVER = r"""
compadd() {
  local -a found; local w
  while [[ $1 == -* && $1 != -- ]]; do [[ $1 == -[SPM] ]] && shift; shift; done
  [[ $1 == -- ]] && shift
  for w in "$@"; do [[ $w == ${cur#$pfx}* ]] && found+=$w; done
  print -rl -- $found
  (( $#found ))
}
compset() { [[ $1 == -P ]] && pfx=${(M)cur##${~2}}; return 0 }
_files() { print -r -- "(files)" }
source "$1/_quilmo" >/dev/null
shift
words=("$@"); CURRENT=$#; cur=${words[CURRENT]}; pfx=""
_quilmo
"""


def bash_words(line):
    """The words of a command line as bash's completion gets them."""
    words = re.findall(r"=|[^\s=]+", line)
    if line.endswith(" ") or line.endswith("="):
        words.append("")
    if len(words) >= 2 and words[-2] == "=" and words[-1] == "" and line.endswith("="):
        words.pop()  # the cursor right after "=": the word is "="
    return words


def settings_keys():
    """SECTION.KEY of every setting the program lists."""
    out = subprocess.run([QUILMO, "settings"], capture_output=True, text=True,
                         env=dict(os.environ, LC_ALL="C"), cwd=tempfile.gettempdir()).stdout
    keys, section = [], None
    for line in out.splitlines():
        if line.startswith("["):
            section = line.strip("[]")
        elif "=" in line:
            keys.append(section + "." + line.split("=", 1)[0])
    return keys


class Terminal:
    """An interactive shell on a pseudo-terminal, typed into."""

    def __init__(self, argv, env, cwd):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execvpe(argv[0], argv, env)

    def until(self, text, keys):
        """What the terminal shows after keys, without its control sequences,
        up to text (None: text never came)."""
        os.write(self.fd, keys.encode())
        seen, deadline = "", time.monotonic() + 20
        while text not in seen and time.monotonic() < deadline:
            if select.select([self.fd], [], [], 0.1)[0]:
                try:
                    raw = os.read(self.fd, 65536)
                except OSError:
                    break
                seen += re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|[\x07\x08]", "", raw.decode(errors="replace"))
        return seen if text in seen else None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        os.write(self.fd, b"\x15exit\n")
        os.waitpid(self.pid, 0)
        os.close(self.fd)


class Completion(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.env = dict(os.environ, PATH=BIN + os.pathsep + os.environ["PATH"], LC_ALL="C")

    def tearDown(self):
        self.tmp.cleanup()

    def bash(self, line):
        r = subprocess.run(["bash", "--norc", "-c", BASH_DRIVER, "_", COMPLETION] +
                           bash_words(line), capture_output=True, text=True, env=self.env,
                           cwd=self.tmp.name)
        self.assertEqual(r.returncode, 0, r.stderr)
        return [w for w in r.stdout.split("\n") if w]

    def test_bash(self):
        dif = ["ChgSet.Dif_" + k + "=" for k in ("tt", "del", "max", "min", "vol", "ch")]
        cases = [
            ("quilmo conv", ["convert"], True),
            ("quilmo convert --se", ["--set"], True),
            ("quilmo convert --set ChgSet.Dif_", dif, True),
            ("quilmo convert --set Dif_t", ["ChgSet.Dif_tt="], True),
            ("quilmo help ro", ["roll"], True),
            ("quilmo ", ["convert", "batch", "settings", "dump", "roll"], False),
            ("quilmo batch --j", ["--jobs"], True),
            ("quilmo --v", ["--version"], True),
            ("quilmo convert --set ChgSet.CH10=", ["CHECKED", "UNCHECKED"], False),
            ("quilmo convert --set ChgSet.CH10=UN", ["UNCHECKED"], False),
            ("quilmo convert --channels 1,2,", ["1,2,3", "1,2,16"], False),
            ("quilmo convert in.mid ", [], True),  # a file: bash's own completion
            ("quilmo convert --set ChgSet.Dif_tt=", [], True),  # a number
        ]
        for line, want, exact in cases:
            with self.subTest(line=line):
                got = self.bash(line)
                if exact:
                    self.assertEqual(sorted(got), sorted(want))
                else:
                    self.assertLessEqual(set(want), set(got))

    def test_bash_options_are_those_of_the_command(self):
        dump = self.bash("quilmo dump --")
        self.assertIn("--csv", dump)
        self.assertIn("--json", dump)
        self.assertNotIn("--set", dump)
        self.assertIn("--describe", self.bash("quilmo settings --"))
        self.assertNotIn("--describe", self.bash("quilmo convert --"))

    def test_bash_offers_every_setting(self):
        keys = settings_keys()
        self.assertGreater(len(keys), 60)
        self.assertEqual(sorted(self.bash("quilmo convert --set ")), sorted(k + "=" for k in keys))

    def test_bash_file_values(self):
        open(os.path.join(self.tmp.name, "mine.ini"), "w").close()
        open(os.path.join(self.tmp.name, "my settings.ini"), "w").close()
        self.assertEqual(self.bash("quilmo convert --ini min"), ["mine.ini"])
        self.assertEqual(sorted(self.bash("quilmo convert --ini m")),
                         ["mine.ini", "my settings.ini"])

    def test_bash_on_a_terminal(self):
        """TAB typed into an interactive bash that sourced the script."""
        env = dict(self.env, PS1="$ ", INPUTRC="/dev/null", TERM="dumb")
        with Terminal(["bash", "--norc", "--noprofile", "-i"], env, self.tmp.name) as t:
            self.assertIsNotNone(t.until("$ ", f"source '{COMPLETION}/quilmo.bash'\n"))
            self.assertIsNotNone(t.until("quilmo convert ", "quilmo conv\t"))
            self.assertIsNotNone(t.until("--set ", "--se\t"))
            # Two TABs list the keys, then the line comes back.
            shown = t.until("$ quilmo convert --set ChgSet.Dif_", "ChgSet.Dif_\t\t")
            self.assertIsNotNone(shown)
            for key in ("tt", "del", "max", "min", "vol", "ch"):
                self.assertIn("ChgSet.Dif_" + key + "=", shown)
            self.assertIsNotNone(t.until("tt=", "t\t"))  # Dif_t + TAB: Dif_tt=

    def test_zsh_on_a_terminal(self):
        """TAB typed into an interactive zsh that found the function on fpath."""
        if not shutil.which("zsh"):
            self.skipTest("zsh is not installed")
        env = dict(self.env, TERM="xterm")
        with Terminal(["zsh", "-f", "-i"], env, self.tmp.name) as t:
            self.assertIsNotNone(t.until("READY", f"PS1='%% '; fpath=('{COMPLETION}' $fpath); "
                                         "autoload -U compinit; compinit -u -d zcompdump; "
                                         "echo RE''ADY\n"))
            self.assertIsNotNone(t.until("quilmo convert", "quilmo conv\t"))
            self.assertIsNotNone(t.until("--set", "--se\t"))
            shown = t.until("ChgSet.Dif_vol", "ChgSet.Dif_\t")  # the list at once
            self.assertIsNotNone(shown)
            for key in ("tt", "del", "max", "min", "vol", "ch"):
                self.assertIn("ChgSet.Dif_" + key, shown)
            self.assertIsNotNone(t.until("tt=", "t\t"))

    def test_zsh(self):
        if not shutil.which("zsh"):
            self.skipTest("zsh is not installed")
        cases = [
            ("quilmo conv", ["convert"]),
            ("quilmo convert --se", ["--set"]),
            ("quilmo convert --set ChgSet.Dif_",
             ["ChgSet.Dif_" + k for k in ("tt", "del", "max", "min", "vol", "ch")]),
            ("quilmo convert --set ChgSet.CH10=UN", ["UNCHECKED"]),
            ("quilmo convert --channels 1,2,1", ["1", "10", "11", "12", "13", "14", "15", "16"]),
            ("quilmo convert --ini ", ["(files)"]),
        ]
        for line, want in cases:
            with self.subTest(line=line):
                words = line.split(" ")
                r = subprocess.run(["zsh", "-f", "-c", ZSH_DRIVER, "_", COMPLETION] + words,
                                   capture_output=True, text=True, env=self.env,
                                   cwd=self.tmp.name)
                self.assertEqual(r.stderr, "")
                self.assertEqual(sorted(w for w in r.stdout.split("\n") if w), sorted(want))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
