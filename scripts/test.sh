#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the host build
# (warnings as errors), the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, a short fuzzing run, the browser page in
# headless Chromium, the Windows build under Wine, and the release files
# checked as installed (scripts/test-release.sh, the help pages in Chromium
# among them). A run that finds no tests fails.
#
#   scripts/test.sh [-j N] [--no-windows]
#   -j N: N build jobs and tests at once (default: the cores, at most 8)
#   --no-windows: leave out the Windows part
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

windows=1
while [ $# -gt 0 ]; do
  case "$1" in
    --no-windows) windows=0 ;;
    -j) [ $# -ge 2 ] || { echo "test.sh: -j needs a number" >&2; exit 2; }; jobs=$2; shift ;;
    -j*) jobs=${1#-j} ;;
    -h|--help) sed -n 2,11p "$0"; exit 0 ;;
    *) echo "test.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
case "$jobs" in
  '' | *[!0-9]* | 0) echo "test.sh: -j needs a number above 0" >&2; exit 2 ;;
esac

if [ "$windows" = 1 ]; then
  "$top/scripts/install-deps.sh"
else
  "$top/scripts/install-deps.sh" --no-windows
fi

echo "== host build"
# QUILMO_TESTS is named: a build folder configured without tests (by hand)
# would otherwise be reused as it was.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILMO_TESTS=ON -DQUILMO_WERROR=ON \
  -DQUILMO_BENCH=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUILMO_TESTS=ON -DQUILMO_SANITIZE=ON \
  -DQUILMO_BENCH=ON
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j"$jobs"

echo "== fuzzing (short run)"
"$top/scripts/fuzz-smoke.sh" -j "$jobs"

echo "== the browser page in headless Chromium"
"$top/scripts/build-web.sh"
/usr/bin/python3 "$top/tests/web/page_test.py" "$top/build-web/site" "$top/build/bin/quilmo" \
  "$top/build/bin/quilmo_test_songs"

if [ "$windows" = 1 ]; then
  echo "== Windows build under Wine"
  "$top/scripts/test-windows.sh" -j "$jobs"
  echo "== release files, installed"
  # The Windows build's Wine prefix and quilmo_shots are reused.
  "$top/scripts/test-release.sh"
  echo "== all tests passed"
else
  echo "== release files, installed (no ZIP)"
  "$top/scripts/test-release.sh" --no-windows
  echo "== Windows build under Wine: left out (--no-windows)"
  echo "== all host tests passed; the Windows part was not run"
fi
