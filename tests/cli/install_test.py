#!/usr/bin/python3
"""cmake --install puts the command line, its manual page, the completions
and the documents in place, and the page renders without a complaint from
man."""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

CMAKE, BUILD, SOURCE = sys.argv[1:4]
DOCUMENTS = sorted(n for n in os.listdir(os.path.join(SOURCE, "docs")) if n.endswith(".md"))
DOCUMENTS += ["report-schema.json", "roll-example.png", "roll-example.svg"]


class Install(unittest.TestCase):
    def test_install_into_a_prefix(self):
        with tempfile.TemporaryDirectory() as prefix:
            r = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix],
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            quilmo = os.path.join(prefix, "bin", "quilmo")
            page = os.path.join(prefix, "share", "man", "man1", "quilmo.1.gz")
            self.assertTrue(os.access(quilmo, os.X_OK))
            r = subprocess.run([quilmo, "--version"], capture_output=True, text=True)
            self.assertEqual(r.returncode, 0)
            self.assertRegex(r.stdout, r"^quilmo \d+\.\d+\.\d+\.\d+\n$")
            with gzip.open(page, "rb") as f, open(os.path.join(SOURCE, "docs", "quilmo.1"),
                                                  "rb") as g:
                self.assertEqual(f.read(), g.read())
            for name in ("bash-completion/completions/quilmo", "zsh/vendor-completions/_quilmo",
                         "doc/quilmo/README.md", "doc/quilmo/changelog.gz",
                         "doc/quilmo/copyright"):
                self.assertTrue(os.path.isfile(os.path.join(prefix, "share", name)), name)
            # The documents the manual and the read-me point to, as they are in docs/.
            for name in DOCUMENTS:
                with open(os.path.join(SOURCE, "docs", name), "rb") as f:
                    want = f.read()
                with open(os.path.join(prefix, "share", "doc", "quilmo", name), "rb") as f:
                    self.assertEqual(f.read(), want, name)

    def test_the_manual_page_renders(self):
        if not shutil.which("man"):
            self.skipTest("man is not installed")
        env = dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0")
        r = subprocess.run(["man", "--warnings", "-l", os.path.join(SOURCE, "docs", "quilmo.1")],
                           capture_output=True, text=True, env=env)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        text = re.sub(".\b", "", r.stdout).replace("\u2010", "-")  # no overstrike
        for words in ("quilmo convert INPUT OUTPUT", "--jobs", "--describe", "EXIT STATUS",
                      "as \\xHH"):
            self.assertIn(words, text)
        # It names where the documents are, each of them.
        for name in ["/usr/share/doc/quilmo/"] + DOCUMENTS:
            self.assertIn(name, text.split("SEE ALSO")[1])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
