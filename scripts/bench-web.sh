#!/usr/bin/env bash
# The browser's module against the native engine on the benchmark's songs
# (by default "stress" and "sequencer", 16 MiB each): the CPU time of one
# conversion natively and in headless Chromium, and their ratio (the
# target: at most 2). Builds build/ with the benchmarks and build-web/ when
# they are missing.
#
#   scripts/bench-web.sh [SONG...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
if [ ! -x "$top/build/bin/quilmo_measure" ]; then
  cmake -S "$top" -B "$top/build" -DQUILMO_BENCH=ON >/dev/null
  cmake --build "$top/build" -j"$jobs" --target quilmo_measure >/dev/null
fi
[ -f "$top/build-web/site/index.html" ] || "$top/scripts/build-web.sh" >/dev/null
songs=$(mktemp -d)
trap 'rm -rf "$songs"' EXIT
"$top/build/bin/quilmo_measure" --write-songs "$songs" >/dev/null
/usr/bin/python3 "$top/bench/web_bench.py" "$top/build-web/site" "$top/build/bin/quilmo_measure" \
  "$songs" "$@"
