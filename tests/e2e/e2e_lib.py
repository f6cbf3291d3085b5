"""What the end-to-end tests of the command line share: the job's messages
as the Japanese run shows them, byte helpers, the locales a run is given and
a way to run as an unprivileged user."""
import os
import pwd
import shutil
import subprocess

MSG_SAME = "入力と出力ファイル名が同じ為 無視します"
MSG_INPUT = "入力ファイル\"%s\"が開けない!"
MSG_EXISTS = "出力ファイル\"%s\"がすでに存在します。 上書きしますか? %s"
MSG_OUTPUT = "出力ファイル\"%s\"が開けない!"
MSG_WRITE = "出力ファイル\"%s\"が書けない!"
MSG_NOT_SMF = "入力ファイル\"%s\"はスタンダードMIDIファイルではありません。"
MSG_NO_MEMORY = "メモリ確保失敗！"
MSG_UNWRITABLE = "設定ファイル\"%s\"に書き込めません。設定は保存されませんでした。"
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


def vlq(n):
    """A standard variable-length quantity, written here, not by the program."""
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def locale_env(lang):
    env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_MESSAGES")}
    env["LANG"] = lang
    return env


def japanese_env():
    """The messages the tests compare are the Japanese ones of a Japanese locale."""
    return locale_env("ja_JP.UTF-8")


def english_env():
    return locale_env("C")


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
