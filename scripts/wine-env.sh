#!/usr/bin/env bash
# Runs one command inside a private Windows environment: an Xvfb display on a
# free number and a Wine prefix in a Japanese locale (ANSI code page 932),
# both started here and both stopped when the command ends.
#
#   scripts/wine-env.sh [--prefix DIR] [--keep-prefix] -- COMMAND [ARGS...]
#
# DIR defaults to a fresh temporary folder (removed at the end). A prefix that
# is kept is reused on the next run, which saves the first boot. The command
# sees DISPLAY, WINEPREFIX, WINEARCH, LANG, LC_ALL and WINEDEBUG.
set -euo pipefail

prefix=""
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix="$2"; shift 2 ;;
    --keep-prefix) keep=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  sed -n 2,10p "$0" >&2
  exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
tmp_prefix=0
if [ -z "$prefix" ]; then
  prefix=$(mktemp -d /tmp/quilmo-wine.XXXXXX)
  tmp_prefix=1
fi
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)

export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
export WINEPREFIX="$prefix" WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs: nothing here needs .NET or a browser.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=;mshtml=}

# A free display number: no lock file and no socket.
display=""
for n in $(seq 90 160); do
  if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then
    display=$n
    break
  fi
done
if [ -z "$display" ]; then
  echo "wine-env.sh: no free X display" >&2
  exit 1
fi

xvfb_pid=""
cleanup() {
  local rc=$?
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  if [ "$tmp_prefix" = 1 ] && [ "$keep" = 0 ]; then rm -rf "$prefix"; fi
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$prefix/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done

if [ ! -f "$prefix/.quilmo-ready" ]; then
  wineboot -i >"$prefix/wineboot.log" 2>&1
  wineserver -w
  # Wine's own fonts (Marlett draws the caption buttons, Tahoma the system
  # texts) are not always found where this Wine looks; the prefix gets them.
  if [ -d /usr/share/wine/fonts ]; then
    cp -n /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
  fi
  # Japanese fonts for the dialogs' "ＭＳ Ｐゴシック" (IPA P Gothic keeps its
  # character widths, so the labels fit as they were laid out), and a
  # virtual desktop, so that windows get their frames and focus rules from
  # Wine itself rather than from a missing window manager.
  regfile="$prefix/quilmo.reg"
  iconv -f UTF-8 -t UTF-16LE >"$regfile.body" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"ＭＳ Ｐゴシック"="IPAPGothic"
"ＭＳ ゴシック"="IPAGothic"
"MS PGothic"="IPAPGothic"
"MS Gothic"="IPAGothic"
"MS UI Gothic"="IPAPGothic"

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1024x768"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Control Panel\Desktop]
"ForegroundLockTimeout"=dword:00000000
REG
  { printf '\xff\xfe'; cat "$regfile.body"; } >"$regfile"
  rm -f "$regfile.body"
  wine regedit /S "$(winepath -w "$regfile")" >>"$prefix/wineboot.log" 2>&1
  wineserver -w
  touch "$prefix/.quilmo-ready"
fi

set +e
"$@"
rc=$?
set -e
exit $rc
