#!/usr/bin/env bash
# Where a conversion spends its time: one job (`quilmo convert`) on each
# benchmark song under a profiler, and the functions that took the most.
#
#   scripts/bench-profile.sh [--callgrind] [--top N] [SONG...]
#
# SONG is one of the names quilmo_measure lists (stress, sequencer, phrase,
# meta-heavy, note-heavy); all of them by default. perf samples the CPU
# clock when the kernel lets it (hardware counters are not needed);
# otherwise, or with --callgrind, valgrind's callgrind counts instructions
# (exact, but some fifty times slower). Builds go to build-profile/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
tool=
count=20
songs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --callgrind) tool=callgrind; shift ;;
    --top) count=$2; shift 2 ;;
    -h | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) songs+=("$1"); shift ;;
  esac
done
[ ${#songs[@]} -gt 0 ] || songs=(stress sequencer phrase meta-heavy note-heavy)

if [ -z "$tool" ]; then
  if command -v perf >/dev/null && perf record -q -e cpu-clock -o /dev/null true >/dev/null 2>&1; then
    tool=perf
  elif command -v valgrind >/dev/null; then
    tool=callgrind
  else
    echo "neither perf nor valgrind can run here" >&2
    exit 1
  fi
fi

build=$top/build-profile
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILMO_TESTS=OFF -DQUILMO_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target quilmo_measure quilmo_cli >/dev/null

dir=$(mktemp -d /tmp/quilmo-profile-XXXXXX)
trap 'rm -rf "$dir"' EXIT
"$build/bin/quilmo_measure" --write-songs "$dir" >/dev/null
# No settings file in the folder the job runs in: the defaults apply.
cd "$dir"
for song in "${songs[@]}"; do
  [ -f "$song.mid" ] || { echo "no song $song" >&2; exit 2; }
  echo "== $song ($tool)"
  case "$tool" in
    perf)
      perf record -q -e cpu-clock -F 4000 -o "$song.perf" -- \
        "$build/bin/quilmo" convert "$song.mid" "$song.fem" --yes >/dev/null 2>&1
      perf report -i "$song.perf" --stdio --no-children --sort symbol 2>/dev/null |
        grep -v '^#' | grep -v '^$' | sed -E 's/([[:space:]]+-)*[[:space:]]*$//' | head -n "$count"
      ;;
    callgrind)
      valgrind --tool=callgrind --callgrind-out-file="$song.cg" \
        "$build/bin/quilmo" convert "$song.mid" "$song.fem" --yes >/dev/null 2>&1
      callgrind_annotate "$song.cg" 2>/dev/null | grep -E '^ *[0-9,]+ ' | head -n "$((count + 1))"
      ;;
  esac
done
