#!/usr/bin/env bash
# The batch command's files per second, this tree beside other revisions, on
# songs it makes (arranged music, sizes around a median of 47 KB):
#
#   scripts/bench-batch.sh [--rounds N] [--files N] [--scale N] [--dir DIR] [REV...]
#
# Every round runs, for every build in turn, `quilmo batch --yes --set
# OutSet.OutDir=out --jobs J` over all the songs into a fresh output folder,
# with J 1 and 4, with the flushes to the disk and without them (fsync and
# its kin made to return at once by a preloaded library, bench/nosync.c);
# then this tree's engine converts every song in one process, read into
# memory first: the floor the batch is set against. The table holds the
# median of the rounds: files/s and the share of the wall time that is
# conversion (of the workers' time, with 4 jobs). Rounds are interleaved so that the load of the machine falls
# on every build alike.
#
# --scale N also times this tree's jobs-1 batch with the flushes over N
# times the files (each round once), and prints what the larger batch cost
# against the smaller.
#
# Default REV: 63a2bc3 (before the batch's outputs landed in groups). The
# songs and outputs go to DIR (default build-compare/batch-run: the
# file system of the worktree); builds to build-compare/ (QUILMO_COMPARE_DIR).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
work=${QUILMO_COMPARE_DIR:-$top/build-compare}
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

rounds=5
files=2000
scale=0
dir=
revs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds | --files | --scale | --dir)
      [ $# -ge 2 ] || { echo "$1 needs a value" >&2; exit 2; }
      case "$1" in
        --rounds) rounds=$2 ;;
        --files) files=$2 ;;
        --scale) scale=$2 ;;
        --dir) dir=$2 ;;
      esac
      shift 2
      ;;
    -h | --help)
      sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    -*)
      echo "unknown option $1" >&2
      exit 2
      ;;
    *)
      revs+=("$1")
      shift
      ;;
  esac
done
[ ${#revs[@]} -gt 0 ] || revs=(63a2bc3)
dir=${dir:-$work/batch-run}
mkdir -p "$work" "$dir"

echo "== this tree" >&2
cmake -S "$top" -B "$work/current-batch" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILMO_TESTS=OFF \
  -DQUILMO_BENCH=ON >"$work/current-batch.cmake.log" 2>&1 ||
  { cat "$work/current-batch.cmake.log" >&2; exit 1; }
cmake --build "$work/current-batch" -j"$jobs" --target quilmo_cli quilmo_batch_songs \
  >"$work/current-batch.build.log" 2>&1 || { tail -40 "$work/current-batch.build.log" >&2; exit 1; }
labels=("this tree")
clis=("$work/current-batch/bin/quilmo")

for rev in "${revs[@]}"; do
  hash=$(git rev-parse --verify --quiet "$rev^{commit}") || { echo "no revision $rev" >&2; exit 2; }
  short=$(git rev-parse --short "$hash")
  src=$work/rev-$short/src
  build=$work/rev-$short/build-cli
  echo "== $rev ($short)" >&2
  if [ ! -x "$build/bin/quilmo" ]; then
    rm -rf "$src" "$build"
    mkdir -p "$src"
    git archive "$hash" | tar -x -C "$src"
    cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILMO_TESTS=OFF \
      -DQUILMO_BENCH=OFF >"$build.cmake.log" 2>&1 || { cat "$build.cmake.log" >&2; exit 1; }
    cmake --build "$build" -j"$jobs" --target quilmo_cli >"$build.build.log" 2>&1 ||
      { tail -40 "$build.build.log" >&2; exit 1; }
  fi
  labels+=("$rev ($short)")
  clis+=("$build/bin/quilmo")
done

nosync=$work/nosync.so
cc -shared -fPIC -O2 "$top/bench/nosync.c" -o "$nosync"
songs=$work/current-batch/bin/quilmo_batch_songs

# songs_in N: a folder of N songs, made once.
songs_in() {
  local at=$dir/songs-$1
  if [ ! -f "$at/.complete" ]; then
    rm -rf "$at"
    mkdir -p "$at"
    "$songs" write "$at" "$1"
    touch "$at/.complete"
  fi
  echo "$at"
}

# one_batch CLI FOLDER JOBS SYNC: the wall seconds of one batch.
one_batch() {
  local cli=$1 at=$2 j=$3 sync=$4 start end preload=()
  rm -rf "$at/out"
  : >"$at/quilmo.ini"
  [ "$sync" = yes ] || preload=(env LD_PRELOAD="$nosync")
  start=$(date +%s.%N)
  (cd "$at" && "${preload[@]}" "$cli" batch --yes --ini quilmo.ini --set OutSet.OutDir=out \
    --jobs "$j" song*.mid >/dev/null 2>"$at/.stderr") ||
    { echo "batch failed: $(head -3 "$at/.stderr")" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

small=$(songs_in "$files")
large=
[ "$scale" -gt 1 ] && large=$(songs_in $((files * scale)))
echo "== $files songs, $(du -sh --exclude=out "$small" | cut -f1), $(df -T "$small" | awk 'NR==2 {print $2 " on " $1}')" >&2

results=$dir/results.txt
: >"$results"
for ((r = 1; r <= rounds; ++r)); do
  echo "== round $r of $rounds" >&2
  for i in "${!clis[@]}"; do
    for j in 1 4; do
      for sync in yes no; do
        echo "${labels[$i]}|$j|$sync|$(one_batch "${clis[$i]}" "$small" "$j" "$sync")" >>"$results"
      done
    done
  done
  echo "conversion|0|-|$("$songs" convert "$small" | cut -d' ' -f2)" >>"$results"
  if [ -n "$large" ]; then
    echo "scale|1|yes|$(one_batch "${clis[0]}" "$large" 1 yes)" >>"$results"
  fi
  rm -rf "$small/out" "${large:+$large/out}"
done

python3 - "$results" "$files" "$scale" <<'EOF'
import statistics, sys
path, files, scale = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
runs = {}
for line in open(path):
    label, j, sync, secs = line.rstrip("\n").split("|")
    runs.setdefault((label, j, sync), []).append(float(secs))
conv = statistics.median(runs.pop(("conversion", "0", "-")))
big = runs.pop(("scale", "1", "yes"), None)
print(f"{files} songs, median of {len(next(iter(runs.values())))} rounds; "
      f"conversion alone in one process: {files / conv:,.0f} files/s\n")
print(f"| build | jobs | sync | files/s | conversion's share of the wall time |")
print(f"|---|---|---|---|---|")
rate = {}
for (label, j, sync), secs in runs.items():
    wall = statistics.median(secs)
    rate[label, j, sync] = files / wall
    # The share of the workers' time: J workers have J times the wall time.
    print(f"| {label} | {j} | {sync} | {files / wall:,.0f} | {100 * conv / wall / int(j):.0f}% |")
labels = list(dict.fromkeys(k[0] for k in rate))
this, others = labels[0], labels[1:]
print()
for other in others:
    print(f"jobs 1 with the sync: {rate[this, '1', 'yes'] / rate[other, '1', 'yes']:.2f}x the "
          f"files/s of {other} (jobs 4: {rate[this, '4', 'yes'] / rate[other, '4', 'yes']:.2f}x)")
print(f"this tree, jobs 4 against jobs 1: {rate[this, '4', 'yes'] / rate[this, '1', 'yes']:.2f}x "
      f"with the sync, {rate[this, '4', 'no'] / rate[this, '1', 'no']:.2f}x without")
if big:
    small = statistics.median(runs[this, "1", "yes"])
    print(f"{files * scale} files cost {statistics.median(big) / small:.2f}x what {files} cost "
          f"(jobs 1, with the sync; {files * scale / statistics.median(big):,.0f} files/s)")
EOF
