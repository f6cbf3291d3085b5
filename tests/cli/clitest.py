"""What the command-line tests share: small Standard MIDI Files built from
bytes, the environment of a run (its language), a scratch directory to run
quilmo in, the job's messages as a Japanese run shows them and a way to run
as an unprivileged user.

The tests in tests/e2e/ import it from here too."""
import os
import re
import pwd
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

QUILMO = None

# Every quilmo these tests start keeps its settings in a folder of the test
# run's own, never in the user's: the XDG configuration home (open to the
# unprivileged user some tests run as) and no $QUILMO_INI.
_CONFIG_HOME = tempfile.TemporaryDirectory(prefix="quilmo-config-")
os.chmod(_CONFIG_HOME.name, 0o777)
os.environ["XDG_CONFIG_HOME"] = _CONFIG_HOME.name
os.environ.pop("QUILMO_INI", None)

MSG_SAME = "入力と出力ファイル名が同じ為 無視します"
MSG_INPUT = "入力ファイルを開けません"
MSG_EXISTS = "出力ファイルがすでに存在します。上書きしますか? %s"
MSG_OUTPUT = "出力ファイルを作れません"
MSG_WRITE = "出力ファイルに書けません"
MSG_NOT_SMF = "スタンダードMIDIファイルではありません"
MSG_NO_MEMORY = "メモリ確保失敗！"
MSG_UNWRITABLE = "設定ファイルに書き込めません。設定は保存されませんでした。"
# The system's reasons as a Japanese run says them.
NO_ENTRY = "そのようなファイルやディレクトリはありません"
IS_DIRECTORY = "ディレクトリです"
NOT_REGULAR = "通常のファイルではありません"
DENIED = "許可がありません"
NO_SPACE = "デバイスに空き領域がありません"


def says(message, file, reason=None):
    """A message line: "quilmo: FILE: " and the message, its "%s" the file,
    then the reason when there is one."""
    text = message % file if "%s" in message else message
    return "quilmo: %s: %s%s\n" % (file, text, ": " + reason if reason else "")


def vlq(value):
    """A standard variable-length quantity, written here, not by the program."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def track(*events):
    """events: (delta, bytes) pairs."""
    return b"".join(vlq(d) + bytes(e) for d, e in events)


def smf(*tracks, division=480, fmt=1):
    out = b"MThd" + (6).to_bytes(4, "big") + fmt.to_bytes(2, "big")
    out += len(tracks).to_bytes(2, "big") + division.to_bytes(2, "big")
    for t in tracks:
        out += b"MTrk" + len(t).to_bytes(4, "big") + t
    return out


def song(notes=1, key=60, keys=12):
    """A one-track file of notes, each 5 ticks long and 5 after the one
    before, on keys key, key + 1, ... (keys of them, then round again)."""
    events = []
    for i in range(notes):
        k = key + i % keys
        events += [(0 if i == 0 else 5, [0x90, k, 100]), (5, [0x80, k, 0])]
    return smf(track(*events, (0, [0xFF, 0x2F, 0])))


SONG = smf(track((0, [0x90, 60, 100]), (480, [0x80, 60, 0]), (0, [0xFF, 0x2F, 0])))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def environment(**variables):
    """This process's environment without its locale, plus variables:
    environment(LANG="C"), environment(LC_ALL="ja_JP.UTF-8")."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("LC_", "LANG"))}
    env.update(variables)
    return env


def japanese_env():
    """The messages the tests compare are the Japanese ones of a Japanese locale."""
    return environment(LANG="ja_JP.UTF-8")


def english_env():
    return environment(LANG="C")


def unprivileged_runner(timeout=20):
    """A command prefix that runs a program as an unprivileged user: () when
    this is no root, None when no such prefix works here."""
    if os.geteuid() != 0:
        return ()
    try:
        user = pwd.getpwnam("nobody")
    except KeyError:
        return None
    tries = [("setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid,
              "--clear-groups"),
             ("runuser", "-u", user.pw_name, "--")]
    for prefix in tries:
        if shutil.which(prefix[0]) is None:
            continue
        r = subprocess.run([*prefix, "/usr/bin/id", "-u"], capture_output=True, timeout=timeout)
        if r.returncode == 0 and r.stdout.strip() == str(user.pw_uid).encode():
            return prefix
    return None


_made_users = 0


def made_user(test, timeout=20):
    """A second, unprivileged user made for this test (useradd) and removed
    when it ends: (its passwd entry, the command prefix that runs a program
    as it). The test is skipped, with a line saying why, where no user can
    be made (not root, no useradd or setpriv)."""
    global _made_users
    if os.geteuid() != 0:
        test.skipTest("not root: no second user can be made")
    for tool in ("useradd", "userdel", "setpriv"):
        if shutil.which(tool) is None:
            test.skipTest("no %s: no second user can be made" % tool)
    _made_users += 1
    name = "quilmo-t%d-%d" % (os.getpid(), _made_users)
    # Another test's useradd or userdel may hold the user files a moment.
    for _ in range(50):
        r = subprocess.run(["useradd", "--system", "--no-create-home", "--user-group",
                            "--shell", "/usr/sbin/nologin", name],
                           capture_output=True, timeout=timeout)
        if r.returncode == 0:
            break
        time.sleep(0.1)
    else:
        test.skipTest("no second user can be made: " + r.stderr.decode().strip())

    def remove():
        for _ in range(50):
            if subprocess.run(["userdel", name], capture_output=True,
                              timeout=timeout).returncode in (0, 6):  # 6: no such user
                return
            time.sleep(0.1)
    test.addCleanup(remove)
    user = pwd.getpwnam(name)
    return user, ("setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid,
                  "--clear-groups")


class ScratchDir(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        # A configuration home of each test's own, beside the scratch directory.
        self.config_tmp = tempfile.TemporaryDirectory(prefix="quilmo-config-")
        os.chmod(self.config_tmp.name, 0o777)
        os.environ["XDG_CONFIG_HOME"] = self.config_tmp.name

    def tearDown(self):
        os.environ["XDG_CONFIG_HOME"] = _CONFIG_HOME.name
        self.config_tmp.cleanup()
        self.tmp.cleanup()

    def config_ini(self):
        """The settings file a run keeps where no other is found."""
        return os.path.join(self.config_tmp.name, "quilmo", "quilmo.ini")

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def write(self, name, data):
        p = self.path(name)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        write(p, data)
        return p

    def read(self, name):
        return read(self.path(name))

    def run_quilmo(self, *args, lang="ja_JP.UTF-8", env=None, input=None, merged=False):
        """quilmo in the scratch directory, its texts in the language of lang
        (or under env, a locale of environment()'s making); merged: stderr
        into stdout, to see the order of the two."""
        return subprocess.run([QUILMO, *args], input=input,
                              stdin=subprocess.DEVNULL if input is None else None,
                              env=environment(LANG=lang) if env is None else env,
                              stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT if merged else subprocess.PIPE,
                              cwd=self.dir, timeout=120)


def main():
    global QUILMO
    QUILMO = os.path.abspath(sys.argv.pop(1))
    unittest.main()


CATALOGUE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "messages",
                         "catalogue.def")


def _c_string(text, i):
    """The C string literal at text[i] (a '"'), as bytes, and where it ends."""
    out = bytearray()
    i += 1
    simple = {"n": 10, "t": 9, '"': 34, "\\": 92, "'": 39}
    while text[i] != '"':
        if text[i] == "\\":
            c = text[i + 1]
            if c == "x":
                j = i + 2
                while j < len(text) and text[j] in "0123456789abcdefABCDEF":
                    j += 1
                out.append(int(text[i + 2:j], 16))
                i = j
                continue
            out.append(simple[c])
            i += 2
        else:
            out += text[i].encode()
            i += 1
    return bytes(out), i + 1


def catalogue():
    """Every message of messages/catalogue.def: {id: (english, japanese)},
    the texts as the program's printf formats."""
    with open(CATALOGUE, encoding="utf-8") as f:
        text = f.read()
    entries = {}
    for m in re.finditer(r"^MESSAGE\((\w+),", text, re.M):
        forms = []
        i = m.end()
        while len(forms) < 2:
            while text[i] in " \n,":
                i += 1
            literal = b""
            while text[i] == '"':
                part, i = _c_string(text, i)
                literal += part
                while text[i] in " \n":
                    i += 1
            forms.append(literal.decode())
        entries[m.group(1)] = tuple(forms)
    return entries


def form_pattern(form):
    """A regular expression for the lines a printf format can make."""
    parts = re.split(r"%[-+ #0-9.]*(?:hh|h|ll|l|z|j|t)?[diouxXeEfgGcs]", form.replace("%%", "%"))
    return ".*?".join(re.escape(p) for p in parts)
