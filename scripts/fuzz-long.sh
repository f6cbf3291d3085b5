#!/usr/bin/env bash
# Long fuzzing runs: every target (or the ones named) at the same time, each
# until it has run RUNS inputs or SECONDS have passed, whichever comes first;
# then the executions, coverage and findings of each. New inputs collect in
# WORK_DIR/corpus, findings in WORK_DIR/findings.
#
#   scripts/fuzz-long.sh [-t SECONDS] [-r RUNS] [-w WORK_DIR] [TARGET...]
#   defaults: 1800 s, 10000000 runs, build-fuzz/long, every target
#
# Exits non-zero when any target found anything.
set -uo pipefail
source "$(dirname "$0")/fuzz-lib.sh"

seconds=1800
runs=10000000
build="${FUZZ_BUILD_DIR:-$fuzz_top/build-fuzz}"
work=
while getopts "t:r:w:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    w) work=$OPTARG ;;
    *) sed -n '2,11p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
work=${work:-$build/long}

fuzz_build "$build" || exit 1
targets=("$@")
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < <(fuzz_targets "$build")
mkdir -p "$work/snapshot/fuzz"
# The runs use a copy of the targets, so that a rebuild meanwhile leaves
# them alone.
for t in "${targets[@]}"; do cp "$build/fuzz/fuzz_$t" "$work/snapshot/fuzz/"; done

declare -A pid started
for t in "${targets[@]}"; do
  started[$t]=$(date +%s)
  fuzz_run "$work/snapshot" "$work" "$t" "$seconds" "$runs" &
  pid[$t]=$!
  echo "fuzz: $t started (log $work/$t.log)"
done

failed=0
for t in "${targets[@]}"; do
  wait "${pid[$t]}"
  status=$?
  [ "$status" = 0 ] || failed=1
  fuzz_summary "$work" "$t" $(( $(date +%s) - started[$t] )) "$status"
done
if [ "$failed" != 0 ]; then
  echo "fuzz: findings in $work/findings" >&2
fi
exit "$failed"
