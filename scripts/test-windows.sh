#!/usr/bin/env bash
# The Windows build and its tests: configures the MinGW-w64 cross build,
# builds everything (quilmo.exe, quilmo-cli.exe, the tests, QUILMO.chm, the
# release ZIP), then starts Xvfb and a Japanese Wine prefix and runs the
# whole test suite under Wine (the engine, settings and batch tests, the
# dialogs driven in process, quilmo.exe end to end) and the release's
# command line from a bare folder. Exits non-zero on any failure.
#
#   scripts/test-windows.sh [-j N]     build dir: build-win (QUILMO_WIN_BUILD)
#   -j N: N build jobs and tests at once (default: the cores, at most 8)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILMO_WIN_BUILD:-$top/build-win}
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
while [ $# -gt 0 ]; do
  case "$1" in
    -j) [ $# -ge 2 ] || { echo "test-windows.sh: -j needs a number" >&2; exit 2; }; jobs=$2; shift ;;
    -j*) jobs=${1#-j} ;;
    *) echo "test-windows.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
case "$jobs" in
  '' | *[!0-9]* | 0) echo "test-windows.sh: -j needs a number above 0" >&2; exit 2 ;;
esac

for tool in i686-w64-mingw32-g++-posix i686-w64-mingw32-windres wine Xvfb chmcmd convert; do
  if ! command -v "$tool" >/dev/null; then
    "$top/scripts/install-deps.sh"
    break
  fi
done

echo "== configure ($build)"
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
cmake -S "$top" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw32.cmake" -DQUILMO_WERROR=ON >/dev/null

echo "== build"
cmake --build "$build" -j"$jobs"

echo "== release ZIP"
rm -f "$build"/quilmo-*-win32.zip
(cd "$build" && cpack -G ZIP >/dev/null)
zip=$(ls "$build"/quilmo-*-win32.zip)
listing=$(unzip -Z1 "$zip")
for want in quilmo.exe quilmo-cli.exe QUILMO.chm README.txt; do
  if ! grep -q "/$want\$" <<<"$listing"; then
    echo "test-windows.sh: $want missing from $zip" >&2
    exit 1
  fi
done
# Static: nothing but DLLs that every Windows has.
for exe in "$build/bin/quilmo.exe" "$build/bin/quilmo-cli.exe"; do
  extra=$(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' |
          grep -v -x -E 'KERNEL32.DLL|USER32.DLL|GDI32.DLL|COMCTL32.DLL|COMDLG32.DLL|SHELL32.DLL|ADVAPI32.DLL|MSVCRT.DLL' || true)
  if [ -n "$extra" ]; then
    echo "test-windows.sh: $(basename "$exe") needs $extra" >&2
    exit 1
  fi
done
# The help file holds its contents and the three pages the dialogs open.
for page in toc.hhc /_RESOURCE/3_out_w.html /_RESOURCE/4_chg_w.html /_RESOURCE/5_ext_w.html; do
  if ! grep -q -a -F "$page" "$build/bin/QUILMO.chm"; then
    echo "test-windows.sh: QUILMO.chm lacks $page" >&2
    exit 1
  fi
done

echo "== tests under Wine"
bare=$(mktemp -d /tmp/quilmo-release.XXXXXX)
trap 'rm -rf "$bare"' EXIT
(cd "$bare" && unzip -q "$zip")
"$top/scripts/wine-env.sh" --prefix "$build/wineprefix" --keep-prefix -- bash -c '
  set -e
  build=$1 bare=$2 examples=$3
  # Now and then Wine brings a test process down as it exits, its tests
  # passed, when many run at once: such a test gets one more run.
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$4" --timeout 300 --repeat until-pass:2
  echo "== the release from a bare folder"
  cd "$bare"/quilmo-*-win32
  cp "$examples/example.mid" song.mid
  wine quilmo-cli.exe convert song.mid song.fem --yes
  cmp song.fem "$examples/example.expected.fem"
  echo "quilmo-cli.exe from the ZIP converts the example as expected"
  echo "== quilmo-cli.exe on a console and into a file"
  # A track named in code page 932: on a console (a pseudo-terminal, which
  # Wine makes one, here set to code page 437) the text arrives as Unicode
  # whatever the code page; into a file it goes as code page 932 bytes.
  printf "MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\12\0\377\3\2\203\163\0\377\57\0" > named.mid
  script -qc "wine cmd /c \"chcp 437 >nul & quilmo-cli.exe dump named.mid & quilmo-cli.exe convert none.mid o.fem\"" /dev/null > console.txt || true
  grep -q "トラック名 *\"ピ\"" console.txt
  grep -q "none.mid: 入力ファイルを開けません" console.txt
  wine quilmo-cli.exe dump named.mid > file.txt
  iconv -f CP932 -t UTF-8 file.txt | grep -q "トラック名 *\"ピ\""
  echo "Unicode on the console, code page 932 in a file"
  # Its help names the read-me of the ZIP, not a manual page Windows lacks;
  # the question without an answer ends its line.
  wine quilmo-cli.exe --help > help.txt
  iconv -f CP932 -t UTF-8 help.txt | grep -q "ZIP の README.txt"
  ! grep -q "quilmo(1)" help.txt
  wine quilmo-cli.exe convert song.mid named.mid < /dev/null 2> prompt.txt
  iconv -f CP932 -t UTF-8 prompt.txt | grep -q "上書きしますか?"
  [ "$(tail -c 1 prompt.txt | od -An -tx1 | tr -d " ")" = 0a ]
  # Its report is in the Japanese of its messages, as one run speaks one language.
  wine quilmo-cli.exe convert song.mid report-ja.fem --yes --report > report.txt
  iconv -f CP932 -t UTF-8 report.txt | grep -q "変換レポート"
  echo "the help of quilmo-cli.exe names the README; its question ends its line, its report is Japanese"
  echo "== quilmo-cli.exe interrupted by Ctrl+C"
  mkdir interrupted
  for i in $(seq -w 1 400); do cp song.mid "interrupted/s$i.mid"; done
  python3 "$5/tests/win32/interrupted_batch.py" "$PWD/quilmo-cli.exe" interrupted
  echo "== quilmo-cli.exe JSON whatever the code page"
  # The report replaces its file by a rename (the old one stays until the new
  # one is whole); names and texts of code page 932 come out as valid JSON.
  cp song.mid "ピ.mid"
  for round in 1 2; do
    wine quilmo-cli.exe convert "ピ.mid" report.fem --yes --report-json report.json
  done
  wine quilmo-cli.exe dump --json named.mid > dump.json
  python3 -c "
import json, sys
report = json.loads(open(\"report.json\", \"rb\").read().decode(\"utf-8\"))
assert report[\"input\"] == \"ピ.mid\" and \"inputBytes\" not in report, report[\"input\"]
dump = json.loads(open(\"dump.json\", \"rb\").read().decode(\"utf-8\"))
assert dump[\"chunks\"][0][\"events\"][0][\"text\"] == \"ピ\", dump
"
  echo "the report and dump --json are valid JSON with their Japanese texts"
  # No PNG writer here: the roll asked for one writes nothing at all.
  if wine quilmo-cli.exe roll song.mid roll.svg --png roll.png; then exit 1; fi
  test ! -e roll.svg && test ! -e roll.png
  wine quilmo-cli.exe roll "ピ.mid" roll.svg
  grep -q "ピ.mid" roll.svg
  echo "roll writes its SVG whole, its name as UTF-8, and nothing when the PNG cannot be drawn"
  echo "== quilmo-cli.exe on a name outside code page 932"
  cp song.mid "Café ♫.mid"
  wine quilmo-cli.exe convert "Café ♫.mid" "Café ♫.fem" --yes
  cmp "Café ♫.fem" "$examples/example.expected.fem"
  wine quilmo-cli.exe batch "Café ♫.mid" --yes --set OutSet.TopName=ZZ001 \
    --set OutSet.SecName=.fem --report-json cafe.json
  cmp "ZZ001Café ♫.fem" "$examples/example.expected.fem"
  python3 -c "
import json
report = json.loads(open(\"cafe.json\", \"rb\").read().decode(\"utf-8\"))
assert report[\"files\"][0][\"input\"] == \"Café ♫.mid\", report[\"files\"][0][\"input\"]
"
  # Its header is read through the wide API too: a format 2 song is warned of.
  cp "Café ♫.mid" "Café ♫ 2.mid"
  printf "\002" | dd of="Café ♫ 2.mid" bs=1 seek=9 conv=notrunc status=none
  wine quilmo-cli.exe convert "Café ♫ 2.mid" cafe2.fem --yes 2>&1 | iconv -f CP932 -t UTF-8 |
    grep -q "フォーマット 2"
  echo "Café ♫.mid converted, by name and as a batch, named so in the report, its header read"
' _ "$build" "$bare" "$top/examples" "$jobs" "$top"
echo "== Windows tests passed"
