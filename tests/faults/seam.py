"""What the tests of tests/faults share: runs of quilmo with the fault seam
(fault_seam.c, which says how its rules read) preloaded, the seam's log of
the faults that fired, and the temporary files a run may leave.

    TEST.py QUILMO SEAM"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
import clitest  # noqa: E402

SEAM = None
_SHARED = None


def english(name):
    """A message of the catalogue as an English run prints it."""
    return clitest.catalogue()[name][0]


def temporaries(top):
    """Every temporary file of the writers below top."""
    return [os.path.join(d, n) for d, _, names in os.walk(top) for n in names
            if ".quilmo-tmp-" in n]


def environment(rules, log, gate=None, seam=None):
    """An English run's environment with the seam preloaded, its rules and
    its log (made here, writable by any user the run may be)."""
    env = clitest.english_env()
    env["QUILMO_FAULT"] = rules
    env["QUILMO_FAULT_LOG"] = log
    if gate is not None:
        env["QUILMO_FAULT_GATE"] = gate
    env["LD_PRELOAD"] = seam or SEAM
    # Under AddressSanitizer the seam is preloaded ahead of the sanitizer's
    # runtime, which that runtime takes when told not to check the order.
    asan = [o for o in os.environ.get("ASAN_OPTIONS", "").split(":") if o]
    env["ASAN_OPTIONS"] = ":".join(asan + ["verify_asan_link_order=0"])
    with open(log, "w"):
        pass
    os.chmod(log, 0o666)
    return env


def fired(log):
    """The faults that fired: (call, path, action) for each line of the log."""
    with open(log) as f:
        lines = [line.rstrip("\n") for line in f if line.strip()]
    out = []
    for line in lines:
        call, rest = line.split(" ", 1)
        path, action = rest.rsplit(" ", 1)
        out.append((call, path, action))
    return out


def shared_programs():
    """quilmo and the seam copied into a folder any user may read, for runs
    as an unprivileged user: (quilmo, seam)."""
    global _SHARED
    if _SHARED is None:
        _SHARED = tempfile.TemporaryDirectory(prefix="quilmo-seam-")
        os.chmod(_SHARED.name, 0o755)
        for program in (clitest.QUILMO, SEAM):
            shutil.copy(program, _SHARED.name)
            os.chmod(os.path.join(_SHARED.name, os.path.basename(program)), 0o755)
    return tuple(os.path.join(_SHARED.name, os.path.basename(p)) for p in (clitest.QUILMO, SEAM))


def main():
    global SEAM
    SEAM = os.path.abspath(sys.argv.pop(2))
    clitest.main()
