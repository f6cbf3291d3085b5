#!/usr/bin/env python3
"""Ctrl+C typed on the console of quilmo-cli.exe (a pseudo-terminal, which
Wine makes its console) while a batch has temporary files beside its
outputs: the run ends before its last file and leaves none of them.

    interrupted_batch.py QUILMO_CLI_EXE FOLDER_OF_SONGS   (run under Wine's environment)
"""
import glob
import os
import pty
import signal
import sys
import time


def main():
    exe, folder = sys.argv[1], sys.argv[2]
    os.chdir(folder)
    songs = sorted(glob.glob("*.mid"))
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp("wine", ["wine", exe, "batch", *songs, "--yes", "--set", "OutSet.TopName=ZZ001",
                           "--set", "OutSet.SecName=.fem"])
    temporaries = ".*.quilmo-tmp-*"
    deadline = time.time() + 120
    while not glob.glob(temporaries):
        if time.time() > deadline or os.waitpid(pid, os.WNOHANG)[0] == pid:
            sys.exit("interrupted_batch.py: the batch made no temporary file to be interrupted at")
        time.sleep(0.002)
    os.write(fd, b"\x03")
    deadline = time.time() + 60
    while os.waitpid(pid, os.WNOHANG)[0] != pid:
        if time.time() > deadline:
            os.kill(pid, signal.SIGKILL)
            sys.exit("interrupted_batch.py: Ctrl+C did not end the batch")
        try:
            os.read(fd, 65536)  # the console's output, not looked at
        except OSError:
            time.sleep(0.01)
    left = glob.glob(temporaries)
    made = len(glob.glob("ZZ*.fem"))
    if left or made == len(songs):
        sys.exit(f"interrupted_batch.py: temporary files left {left}, {made} of {len(songs)} made")
    print(f"Ctrl+C ended the batch after {made} of {len(songs)} files, no temporary file left")


if __name__ == "__main__":
    main()
