#!/usr/bin/env bash
# Builds the browser page into build-web/site/, whose index.html is the page:
# one file with the module (the engine as WebAssembly) inside it, to open
# from any static host or straight from the disk (file://). Needs Debian's
# emscripten and node-acorn, CMake, make, Python 3 and the CLI11 headers;
# run as root it installs those that are missing, otherwise it names them.
#
#   scripts/build-web.sh        then open build-web/site/index.html
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-web"

need=()
command -v emcc >/dev/null || need+=(emscripten)
[ -d /usr/share/nodejs/acorn ] || need+=(node-acorn)
command -v cmake >/dev/null || need+=(cmake)
command -v make >/dev/null || need+=(make)
command -v python3 >/dev/null || need+=(python3)
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "build-web.sh: installing ${need[*]}"
    apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q \
      --no-install-recommends "${need[@]}" >/dev/null
  else
    echo "build-web.sh: needs ${need[*]}: sudo apt-get install ${need[*]}" >&2
    exit 1
  fi
fi

# Emscripten's optimiser runs under node and needs Debian's acorn, which a
# node from elsewhere on the PATH does not look for.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
# Every piece with WebAssembly exceptions, so that memory that runs out is
# the job's std::bad_alloc and no abort of the module (web/CMakeLists.txt).
cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-emscripten.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DQUILMO_TESTS=OFF -DQUILMO_WERROR=ON \
  -DCMAKE_CXX_FLAGS=-fwasm-exceptions >/dev/null
cmake --build "$build" -j"$jobs"
page="$build/site/index.html"
echo "build-web.sh: $page ($(wc -c <"$page") bytes, $(gzip -9c "$page" | wc -c) gzipped)"
