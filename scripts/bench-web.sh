#!/usr/bin/env bash
# The browser's module against the native engine on the benchmark's songs
# (by default "stress" and "sequencer", 16 MiB each): the CPU time of one
# conversion natively and in headless Chromium, and their ratio (the
# target: at most 2); then drops on the page of 200 generated songs and of
# 30 songs of 200 KB: the page's time, its longest main-thread task and the
# time of `quilmo batch --jobs 1` on the same files, side by side. Builds
# build/ with the benchmarks and tests and build-web/ when they are missing.
#
#   scripts/bench-web.sh [SONG...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
if [ ! -x "$top/build/bin/quilmo_measure" ] || [ ! -x "$top/build/bin/quilmo_test_songs" ]; then
  cmake -S "$top" -B "$top/build" -DQUILMO_BENCH=ON -DQUILMO_TESTS=ON >/dev/null
  cmake --build "$top/build" -j"$jobs" --target quilmo_measure quilmo_cli quilmo_test_songs >/dev/null
fi
[ -f "$top/build-web/site/index.html" ] || "$top/scripts/build-web.sh" >/dev/null
songs=$(mktemp -d)
trap 'rm -rf "$songs"' EXIT
"$top/build/bin/quilmo_measure" --write-songs "$songs" >/dev/null
/usr/bin/python3 "$top/bench/web_bench.py" "$top/build-web/site" "$top/build/bin/quilmo_measure" \
  "$songs" "$@"
echo
/usr/bin/python3 "$top/tests/web/drop_timing.py" "$top/build-web/site" "$top/build/bin/quilmo" \
  "$top/build/bin/quilmo_test_songs"
