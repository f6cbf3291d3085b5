#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the host build
# (warnings as errors), the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the engine tests under ThreadSanitizer, a
# short fuzzing run, and the Windows build under Wine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=$(nproc)

"$top/scripts/install-deps.sh"

echo "== host build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILMO_WERROR=ON -DQUILMO_BENCH=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUILMO_SANITIZE=ON -DQUILMO_BENCH=ON
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

echo "== ThreadSanitizer (the engine converts large songs on several threads)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
cmake --build build-tsan -j"$jobs" --target engine_tests
TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/engine_tests

if [ -x "$top/scripts/fuzz-smoke.sh" ]; then
  echo "== fuzzing (short run)"
  "$top/scripts/fuzz-smoke.sh"
fi

if [ -x "$top/scripts/test-windows.sh" ]; then
  echo "== Windows build under Wine"
  "$top/scripts/test-windows.sh"
fi
echo "== all tests passed"
