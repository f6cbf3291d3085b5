#!/usr/bin/env bash
# Installs everything the build and the tests need, on Debian 12, as root.
# Safe to run again: packages already present are left alone.
#   --no-windows   only the host tool chain (no MinGW, Wine, Xvfb, CHM compiler)
set -euo pipefail

windows=1
for arg in "$@"; do
  case "$arg" in
    --no-windows) windows=0 ;;
    -h|--help) sed -n 2,4p "$0"; exit 0 ;;
    *) echo "install-deps.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive

host_pkgs=(build-essential cmake make ninja-build g++ clang libclang-rt-14-dev
           libgtest-dev libgmock-dev googletest libbenchmark-dev libcli11-dev
           python3 python3-mido python3-jsonschema midicsv man-db groff-base
           librsvg2-bin pkg-config librsvg2-dev libexpat1-dev zip unzip
           dpkg-dev lintian zsh chromium chromium-driver python3-selenium fonts-noto-cjk
           emscripten node-acorn)
win_pkgs=(g++-mingw-w64-i686 gcc-mingw-w64-i686 binutils-mingw-w64-i686
          mingw-w64-i686-dev wine wine32:i386 xvfb xdotool x11-utils
          imagemagick locales fonts-noto-cjk fonts-ipafont-gothic fonts-wine fp-utils)

missing() {
  local p out=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || out+=("$p")
  done
  echo "${out[@]:-}"
}

if [ "$windows" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  need_update=1
fi

pkgs=("${host_pkgs[@]}")
if [ "$windows" = 1 ]; then pkgs+=("${win_pkgs[@]}"); fi
todo=$(missing "${pkgs[@]}")

if [ -n "$todo" ] || [ "${need_update:-0}" = 1 ]; then
  $SUDO apt-get update -q
fi
if [ -n "$todo" ]; then
  # shellcheck disable=SC2086
  $SUDO apt-get install -y -q --no-install-recommends $todo
fi

if [ "$windows" = 1 ]; then
  # Wine takes its ANSI code page from the locale: ja_JP.UTF-8 gives 932.
  if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
    if ! grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
      echo 'ja_JP.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
    $SUDO locale-gen
  fi
  # The cross compiler with POSIX threads is the one the tool chain file names.
  if [ -x /usr/bin/i686-w64-mingw32-g++-posix ]; then
    :
  else
    echo "install-deps.sh: i686-w64-mingw32-g++-posix missing" >&2
    exit 1
  fi
fi
echo "install-deps.sh: done"
