#!/usr/bin/env bash
# Builds the command line (g++ and CMake only) and converts the bundled
# example song, then lists the converted file's events.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILMO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target quilmo_cli >/dev/null
mkdir -p "$top/out"
"$build/bin/quilmo" convert "$top/examples/example.mid" "$top/out/example.fem" --yes
echo "converted: $top/examples/example.mid -> $top/out/example.fem"
"$build/bin/quilmo" dump "$top/out/example.fem" || true
