#!/usr/bin/python3
"""The manual page against the option definitions: every command the help
lists has its item in COMMANDS, and every option each command's help names
(both its forms) is described in OPTIONS, so that a new option cannot go
undocumented."""
import os
import re
import subprocess

import clitest

MANUAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "quilmo.1")


def section(text, name):
    """The troff source of one .SH section."""
    m = re.search(r"^\.SH %s\n(.*?)(?=^\.SH )" % name, text, re.M | re.S)
    return m.group(1)


def troff(name):
    return name.replace("-", "\\-")


class Manual(clitest.ScratchDir):
    def help(self, *args):
        r = subprocess.run([clitest.QUILMO, *args, "--help"], capture_output=True,
                           env=clitest.english_env(), timeout=30)
        self.assertEqual(r.returncode, 0)
        return r.stdout.decode()

    def commands(self):
        listed = self.help().split("commands:\n")[1].split("\n\n")[0]
        # A command's line starts two blanks in, its folded text further.
        return [line.split()[0] for line in listed.splitlines()
                if re.match(r"^  [a-z]", line) and line.split()[0] != "help"]

    def test_every_command_has_its_item(self):
        with open(MANUAL, encoding="utf-8") as f:
            commands = section(f.read(), "COMMANDS")
        names = self.commands()
        self.assertEqual(set(names), {"convert", "batch", "settings", "dump", "roll"})
        for name in names:
            self.assertIn(".B %s" % name, commands, name)

    def test_every_option_of_every_command_is_described(self):
        with open(MANUAL, encoding="utf-8") as f:
            text = f.read()
        options = section(text, "OPTIONS")
        synopsis = section(text, "SYNOPSIS")
        for command in self.commands():
            for line in self.help(command).splitlines():
                # An option's line starts two blanks in; its text's folded
                # lines stand further in.
                if not re.match(r"^  -", line):
                    continue
                for name in re.findall(r"--?[a-z][a-z-]*", line.split("   ")[0]):
                    with self.subTest(command=command, option=name):
                        self.assertIn(troff(name), options)
                        if name.startswith("--") and name not in ("--help", "--quiet",
                                                                  "--verbose"):
                            # The synopsis names it beside its command.
                            self.assertIn(troff(name), synopsis)


if __name__ == "__main__":
    clitest.main()
