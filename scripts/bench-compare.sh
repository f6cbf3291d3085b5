#!/usr/bin/env bash
# This tree's engine side by side with the engines of other revisions, on the
# same songs in one run.
#
#   scripts/bench-compare.sh [-j N] [--rounds N] [--min-cpu SECONDS] [--songs NAME,...] [REV...]
#
# Default REV: the merge-base of HEAD with main. -j N builds with N jobs (by
# default the cores, at most 8). Each REV's sources are
# exported with `git archive` into a folder of their own (the worktree is
# never checked out), its engine, settings and platform libraries are built
# with its own CMake (RelWithDebInfo, no tests), and this tree's measuring
# driver, bench/measure.cpp, is built against them. The driver uses only
# ConvertBuffer, ConvertFile, ConversionState, Settings, SetDefaults,
# ForceStartupValues and UserPrompt. quilmo_measure then takes every build in
# turn, song by song and round by round, and prints one table of medians.
#
# Builds go to build-compare/ (QUILMO_COMPARE_DIR); a revision's libraries
# are built once and kept, the driver is rebuilt every run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
work=${QUILMO_COMPARE_DIR:-$top/build-compare}
cxx=${CXX:-c++}

rounds=5
measure_args=()
revs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds)
      [ $# -ge 2 ] || { echo "$1 needs a value" >&2; exit 2; }
      rounds=$2
      shift 2
      ;;
    -j)
      [ $# -ge 2 ] || { echo "$1 needs a value" >&2; exit 2; }
      jobs=$2
      shift 2
      ;;
    -j*)
      jobs=${1#-j}
      shift
      ;;
    --min-cpu | --songs)
      [ $# -ge 2 ] || { echo "$1 needs a value" >&2; exit 2; }
      measure_args+=("$1" "$2")
      shift 2
      ;;
    -h | --help)
      sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'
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
measure_args+=(--rounds "$rounds")
if [ ${#revs[@]} -eq 0 ]; then
  if base=$(git merge-base HEAD main 2>/dev/null); then
    revs=("$(git rev-parse --short "$base")")
  else
    echo "no merge-base with main: name a REV" >&2
    exit 2
  fi
fi

mkdir -p "$work"
# This tree's driver sources, in a folder of their own: its bench/ must win
# over a revision's bench/, while engine/ and settings/ come from the build
# being measured.
driver_src=$work/driver-src
rm -rf "$driver_src"
mkdir -p "$driver_src/bench"
cp bench/measure.cpp bench/dense_song.h bench/dense_song.cpp bench/sequencer_song.cpp \
  bench/song_writer.h bench/decode_only.h bench/decode_only.cpp "$driver_src/bench/"

# build_libs SOURCE BUILD: the three libraries with the source's own CMake.
build_libs() {
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILMO_TESTS=OFF -DQUILMO_BENCH=OFF \
    -DCMAKE_CXX_COMPILER="$(command -v "$cxx")" >"$2.cmake.log" 2>&1 ||
    { cat "$2.cmake.log" >&2; return 1; }
  local targets=(quilmo_engine quilmo_settings quilmo_platform)
  # The message catalogue, in the revisions that have one.
  [ -f "$1/messages/CMakeLists.txt" ] && targets+=(quilmo_messages)
  cmake --build "$2" -j"$jobs" --target "${targets[@]}" >"$2.build.log" 2>&1 ||
    { tail -40 "$2.build.log" >&2; return 1; }
}

# build_driver SOURCE BUILD OUT: this tree's driver against those libraries,
# with the flags of a RelWithDebInfo build.
build_driver() {
  local libs=() name lib
  for name in engine settings platform messages; do
    lib=$(find "$2" -name "libquilmo_$name.a" | head -1)
    if [ -z "$lib" ]; then
      [ "$name" = messages ] && [ ! -f "$1/messages/CMakeLists.txt" ] && continue
      echo "no libquilmo_$name.a in $2" >&2
      return 1
    fi
    libs+=("$lib")
  done
  "$cxx" -std=c++17 -O2 -g -DNDEBUG -I"$driver_src" -I"$1" \
    "$driver_src"/bench/measure.cpp "$driver_src"/bench/dense_song.cpp \
    "$driver_src"/bench/sequencer_song.cpp "$driver_src"/bench/decode_only.cpp \
    "${libs[@]}" -pthread -o "$3"
}

# What a build is made of: the engine and what it links, and the top CMake
# file that sets the flags. Two revisions with the same are measured once.
parts=(engine settings platform messages CMakeLists.txt)
content() { local p; for p in "${parts[@]}"; do git rev-parse "$1:$p" 2>/dev/null || echo "-"; done | tr '\n' ' '; }

builds=()
engine_rev=$(git log -1 --format=%h HEAD -- "${parts[@]}")
if git diff --quiet HEAD -- "${parts[@]}"; then
  this="this tree (engine $engine_rev)"
  seen=" [$(content HEAD)] "
else
  this="this tree (engine $engine_rev + changes)"
  seen=" "
fi
echo "== $this" >&2
build_libs "$top" "$work/current"
build_driver "$top" "$work/current" "$work/current/quilmo_measure"
builds+=(--build "$this=$work/current/quilmo_measure")

for rev in "${revs[@]}"; do
  hash=$(git rev-parse --verify --quiet "$rev^{commit}") || { echo "no revision $rev" >&2; exit 2; }
  short=$(git rev-parse --short "$hash")
  label=$rev
  [ "$rev" = "$short" ] || label="$rev ($short)"
  case "$seen" in
    *" [$(content "$hash")] "*)
      echo "== $label: the same engine as a build already measured, left out" >&2
      continue
      ;;
  esac
  seen+="[$(content "$hash")] "
  dir=$work/rev-$short
  echo "== $label" >&2
  if [ ! -f "$dir/built" ]; then
    rm -rf "$dir"
    mkdir -p "$dir/src"
    git archive "$hash" | tar -x -C "$dir/src"
    build_libs "$dir/src" "$dir/build"
    touch "$dir/built"
  fi
  build_driver "$dir/src" "$dir/build" "$dir/quilmo_measure"
  builds+=(--build "$label=$dir/quilmo_measure")
done

echo "== measuring" >&2
"$work/current/quilmo_measure" "${measure_args[@]}" "${builds[@]}"
