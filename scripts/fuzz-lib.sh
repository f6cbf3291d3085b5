# Shared by scripts/fuzz-smoke.sh and scripts/fuzz-long.sh: builds the fuzz
# targets with clang and runs one of them, then sums up its run.
# shellcheck shell=bash

fuzz_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The build jobs and processes at once by default: the cores, at most 8.
fuzz_default_jobs() {
  local n
  n=$(nproc)
  echo $((n < 8 ? n : 8))
}

# fuzz_check_jobs NAME VALUE: exits with status 2 unless VALUE is a number above 0.
fuzz_check_jobs() {
  case "$2" in
    '' | *[!0-9]* | 0) echo "$1: -j needs a number above 0" >&2; exit 2 ;;
  esac
}

# fuzz_build BUILD_DIR: configures and builds every target of fuzz/.
fuzz_build() {
  local dir=$1
  mkdir -p "$dir"
  if ! command -v clang++ >/dev/null; then
    echo "fuzz: clang++ is missing (apt-get install clang libclang-rt-14-dev)" >&2
    return 1
  fi
  cmake -S "$fuzz_top/fuzz" -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log" >&2; return 1; }
  cmake --build "$dir" -j"${FUZZ_BUILD_JOBS:-$(fuzz_default_jobs)}" >"$dir/build.log" 2>&1 ||
    { tail -50 "$dir/build.log" >&2; return 1; }
}

# fuzz_targets BUILD_DIR: the names of the built targets (convert, ini, ...).
fuzz_targets() {
  local f
  for f in "$1"/fuzz/fuzz_*; do
    [ -x "$f" ] && basename "$f" | sed 's/^fuzz_//'
  done
}

# The largest input each target is given.
fuzz_max_len() {
  case $1 in
    convert|report|dump) echo 8192 ;;
    ini) echo 1024 ;;
    *) echo 4096 ;;
  esac
}

# fuzz_run BUILD_DIR WORK_DIR TARGET SECONDS RUNS [WORKER]: one fuzzing
# process, its log in WORK_DIR/TARGET.WORKER.log, new inputs in
# WORK_DIR/corpus/TARGET (shared by the workers of a target; the
# repository's corpus is read, never written), findings as
# WORK_DIR/findings/TARGET-*. Returns libFuzzer's status: 0 without finding.
fuzz_run() {
  local build=$1 work=$2 target=$3 seconds=$4 runs=$5 worker=${6:-0}
  local corpus="$work/corpus/$target" seeds="$fuzz_top/fuzz/corpus/$target"
  # The report target converts the convert target's inputs.
  [ "$target" = report ] && seeds="$fuzz_top/fuzz/corpus/convert"
  local scratch="$work/scratch"
  # Memory is the quickest place for the files the cases write.
  [ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm
  mkdir -p "$corpus" "$work/findings" "$scratch"
  [ -d "$seeds" ] || seeds=
  # Leaks are findings; a unit slower than 1 s is a finding; the case's own
  # scratch files go into a fresh directory of each process under $scratch.
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  QUILMO_FUZZ_SCRATCH="$scratch" \
    "$build/fuzz/fuzz_$target" "$corpus" $seeds \
      -max_total_time="$seconds" -runs="$runs" -timeout=1 -rss_limit_mb=2048 \
      ${FUZZ_SEED:+-seed="$FUZZ_SEED"} \
      -max_len="$(fuzz_max_len "$target")" -print_final_stats=1 \
      -artifact_prefix="$work/findings/$target-" >"$work/$target.$worker.log" 2>&1
}

# fuzz_summary WORK_DIR TARGET SECONDS_TAKEN STATUS: one line of figures,
# the executions of every worker of the target added up, the coverage the
# furthest of them reached.
fuzz_summary() {
  local work=$1 target=$2 took=$3 status=$4 log execs cov=0 ft=0 corp findings n
  execs=0
  for log in "$work/$target".*.log; do
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    execs=$((execs + ${n:-0}))
    n=$(grep -ao 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    [ "${n:-0}" -gt "$cov" ] && cov=$n
    n=$(grep -ao 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    [ "${n:-0}" -gt "$ft" ] && ft=$n
  done
  corp=$(find "$work/corpus/$target" -type f 2>/dev/null | wc -l)
  findings=$(find "$work/findings" -name "$target-*" 2>/dev/null | wc -l)
  printf '%-12s executions %10s  time %6ss  coverage %5s edges %6s features  corpus %6s  findings %s%s\n' \
    "$target" "$execs" "$took" "$cov" "$ft" "$corp" "$findings" \
    "$([ "$status" = 0 ] || echo "  (status $status, logs $work/$target.*.log)")"
}
