#!/usr/bin/env bash
# Builds the command line and converts the bundled example song, then lists
# the converted file's events. Needs g++, CMake, a build tool (make or
# ninja) and the CLI11 headers: Debian's g++, cmake, make and libcli11-dev
# packages, installed here when missing and this runs as root. It builds in a folder of its own, build-example, so
# that it never changes the build the tests use.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-example"

need=()
command -v g++ >/dev/null || need+=(g++)
command -v cmake >/dev/null || need+=(cmake)
command -v make >/dev/null || command -v ninja >/dev/null || need+=(make)
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "run-example.sh: installing ${need[*]}"
    apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
  else
    echo "run-example.sh: needs ${need[*]}: sudo apt-get install ${need[*]}" >&2
    exit 1
  fi
fi

generator=()
if [ ! -f "$build/CMakeCache.txt" ] && ! command -v make >/dev/null; then
  generator=(-G Ninja)
fi
cmake -S "$top" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILMO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target quilmo_cli >/dev/null
mkdir -p "$top/out"
"$build/bin/quilmo" convert "$top/examples/example.mid" "$top/out/example.fem" --yes
echo "converted: $top/examples/example.mid -> $top/out/example.fem"
"$build/bin/quilmo" dump "$top/out/example.fem" || true
