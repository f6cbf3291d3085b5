#!/usr/bin/env bash
# A bounded fuzzing run for the test command: builds the fuzz targets with
# clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# every target for SECONDS (default 30), N of them at once (-j N: also the
# build jobs; default the cores, at most 8). Exits non-zero on any crash,
# sanitizer report, leak, unit slower than 1 s or broken property; the input
# is kept under build-fuzz/smoke/findings.
#
#   scripts/fuzz-smoke.sh [-j N] [SECONDS]
set -uo pipefail
source "$(dirname "$0")/fuzz-lib.sh"

jobs=$(fuzz_default_jobs)
while [ $# -gt 0 ]; do
  case "$1" in
    -j) jobs=${2:-}; shift 2 || shift ;;
    -j*) jobs=${1#-j}; shift ;;
    *) break ;;
  esac
done
fuzz_check_jobs fuzz-smoke.sh "$jobs"
export FUZZ_BUILD_JOBS=${FUZZ_BUILD_JOBS:-$jobs}
seconds=${1:-30}
# A fixed seed: the run in the test command goes the same way each time, so
# that it fails on what the code does, not on the luck of a draw. Longer
# runs (fuzz-long.sh) draw their own.
export FUZZ_SEED=${FUZZ_SEED:-1}
build="${FUZZ_BUILD_DIR:-$fuzz_top/build-fuzz}"
work="$build/smoke"

fuzz_build "$build" || exit 1
rm -rf "$work"
mkdir -p "$work"
mapfile -t targets < <(fuzz_targets "$build")

# At most $jobs targets at a time; each leaves its status in a file.
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  (fuzz_run "$build" "$work" "$t" "$seconds" -1; echo $? >"$work/$t.status") &
  running=$((running + 1))
done
wait
failed=0
for t in "${targets[@]}"; do
  status=$(cat "$work/$t.status" 2>/dev/null || echo 1)
  [ "$status" = 0 ] || failed=1
  fuzz_summary "$work" "$t" "$seconds" "$status"
done
if [ "$failed" != 0 ]; then
  for f in "$work"/findings/*; do
    [ -e "$f" ] && echo "fuzz: finding $f" >&2
  done
  grep -h -A3 -E 'property broken|ERROR: (Address|Undefined|Leak|libFuzzer)|runtime error' \
    "$work"/*.log | head -40 >&2
fi
exit "$failed"
