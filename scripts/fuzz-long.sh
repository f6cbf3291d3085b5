#!/usr/bin/env bash
# Long fuzzing runs: every target (or the ones named) at the same time, each
# with WORKERS processes that share its corpus, until they have run RUNS
# inputs together or SECONDS have passed, whichever comes first; then the
# executions (of all workers), coverage and findings of each target. New
# inputs collect in WORK_DIR/corpus, findings in WORK_DIR/findings.
#
#   scripts/fuzz-long.sh [-t SECONDS] [-r RUNS] [-j WORKERS] [-w WORK_DIR] [TARGET[:WORKERS]...]
#   defaults: 1800 s, 10000000 runs, 1 worker, build-fuzz/long, every target
#   e.g.      scripts/fuzz-long.sh convert:3 ini:2 batch batch_win32 dump
#
# Exits non-zero when any target found anything.
set -uo pipefail
source "$(dirname "$0")/fuzz-lib.sh"

seconds=1800
runs=10000000
build="${FUZZ_BUILD_DIR:-$fuzz_top/build-fuzz}"
work=
workers=1
while getopts "t:r:j:w:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    j) workers=$OPTARG ;;
    w) work=$OPTARG ;;
    *) sed -n '2,13p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
work=${work:-$build/long}

fuzz_build "$build" || exit 1
declare -A count
targets=()
for arg in "$@"; do
  t=${arg%%:*}
  targets+=("$t")
  count[$t]=$workers
  [ "$arg" = "$t" ] || count[$t]=${arg#*:}
done
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(fuzz_targets "$build")
  for t in "${targets[@]}"; do count[$t]=$workers; done
fi
mkdir -p "$work/snapshot/fuzz"
# The runs use a copy of the targets, so that a rebuild meanwhile leaves
# them alone.
for t in "${targets[@]}"; do cp "$build/fuzz/fuzz_$t" "$work/snapshot/fuzz/"; done

declare -A pids started
for t in "${targets[@]}"; do
  started[$t]=$(date +%s)
  # RUNS is the target's total, shared out among its workers.
  per=$(( (runs + count[$t] - 1) / count[$t] ))
  for ((w = 0; w < count[$t]; ++w)); do
    fuzz_run "$work/snapshot" "$work" "$t" "$seconds" "$per" "$w" &
    pids[$t]="${pids[$t]:-} $!"
  done
  echo "fuzz: $t started, ${count[$t]} worker(s) (logs $work/$t.*.log)"
done

failed=0
for t in "${targets[@]}"; do
  status=0
  for p in ${pids[$t]}; do
    wait "$p" || status=$?
  done
  [ "$status" = 0 ] || failed=1
  fuzz_summary "$work" "$t" $(( $(date +%s) - started[$t] )) "$status"
done
if [ "$failed" != 0 ]; then
  echo "fuzz: findings in $work/findings" >&2
fi
exit "$failed"
