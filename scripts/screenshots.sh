#!/usr/bin/env bash
# Screenshots of quilmo.exe under Xvfb and Wine: the main window and the
# dialogs 103, 104, 105 and 107, opened as a user opens them, saved as PNG
# files (default: docs/screenshots/).
#
#   scripts/screenshots.sh [OUT_DIR]
#
# Uses the cross build in build-win (configured and built here if needed).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILMO_WIN_BUILD:-$top/build-win}
out=${1:-$top/docs/screenshots}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw32.cmake" >/dev/null
fi
cmake --build "$build" -j8 --target quilmo_gui quilmo_shots >/dev/null

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d /tmp/quilmo-shots.XXXXXX)
trap 'rm -rf "$work"' EXIT

# No settings file in the folder it starts in: the main window opens at the
# top left corner, every setting at its default.
"$top/scripts/wine-env.sh" --prefix "$build/wineprefix" --keep-prefix -- \
  bash -c 'cd "$1" && wine "$2/bin/quilmo_shots.exe" "Z:$2/bin/quilmo.exe" "Z:$1"' \
  _ "$work" "$build"

for bmp in "$work"/*.bmp; do
  convert "$bmp" "$out/$(basename "$bmp" .bmp).png"
done
ls -1 "$out"/*.png
