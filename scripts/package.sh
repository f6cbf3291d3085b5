#!/usr/bin/env bash
# Builds every release file into dist/ from the sources of this tree, in
# build folders of its own made afresh (build-package/):
#   quilmo_VERSION_amd64.deb              Release build for Debian, stripped
#   quilmo-VERSION-linux-x86_64.tar.gz    the same files under one folder
#   quilmo-VERSION-win32.zip              quilmo.exe, quilmo-cli.exe, QUILMO.chm,
#                                         the read-mes and the licence
#   SHA256SUMS                            over the three
# VERSION is the one of the CMake project.
#
#   scripts/package.sh [--no-windows] [-jN]   --no-windows: no ZIP
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dist=$top/dist
work=$top/build-package
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

windows=1
for arg in "$@"; do
  case "$arg" in
    --no-windows) windows=0 ;;
    -j[0-9]*) jobs=${arg#-j} ;;
    -h|--help) sed -n 2,12p "$0"; exit 0 ;;
    *) echo "package.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

need=(cmake cpack dpkg-buildflags dpkg-shlibdeps gzip sha256sum)
[ "$windows" = 1 ] && need+=(i686-w64-mingw32-g++-posix chmcmd iconv)
for tool in "${need[@]}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "package.sh: $tool missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

rm -rf "$dist" "$work"
mkdir -p "$dist" "$work"

echo "== Linux: Release build with Debian's hardening flags"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
# Warnings stay warnings here: the tests build with -Werror.
cmake -S "$top" -B "$work/linux" -DCMAKE_BUILD_TYPE=Release -DQUILMO_TESTS=OFF \
  -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS" -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$work/linux/CPackConfig.cmake")
cmake --build "$work/linux" -j"$jobs" >/dev/null
(cd "$work/linux" && cpack -G DEB >/dev/null && cpack -G TGZ >/dev/null)
cp "$work/linux/quilmo_${version}_"*.deb "$work/linux/quilmo-$version-linux-"*.tar.gz "$dist/"

if [ "$windows" = 1 ]; then
  echo "== Windows: Release cross build"
  unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
  cmake -S "$top" -B "$work/win" -DCMAKE_BUILD_TYPE=Release -DQUILMO_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw32.cmake" >/dev/null
  cmake --build "$work/win" -j"$jobs" >/dev/null
  (cd "$work/win" && cpack -G ZIP >/dev/null)
  cp "$work/win/quilmo-$version-win32.zip" "$dist/"
fi

(cd "$dist" && shopt -s nullglob && sha256sum -- *.deb *.tar.gz *.zip > SHA256SUMS)
echo "== dist/"
(cd "$dist" && ls -l)
