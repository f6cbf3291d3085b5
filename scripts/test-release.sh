#!/usr/bin/env bash
# The release files checked as a user gets them: scripts/package.sh builds
# them into dist/, then
#   - the names carry one version, that of the CMake project, and SHA256SUMS
#     covers them;
#   - lintian finds no error and no warning in the .deb;
#   - the .deb unpacked into a throw-away root (dpkg -x) holds every file,
#     the documents of docs/ as they are in the sources among them, its
#     quilmo gives that version, converts the example, draws a PNG (librsvg
#     loaded at run time, only recommended), its manual page renders and
#     names where the documents are, and its bash and zsh completions load
#     and answer;
#   - the tarball unpacked into an empty folder holds the same files, a
#     README at its top that names them, and its quilmo converts the
#     example;
#   - the ZIP unpacked into a bare folder holds its six files (read-mes and
#     licence with CRLF, the Japanese one in code page 932, the English one
#     in UTF-8 with a byte order mark) and the documents in docs (each .md
#     as a .txt in UTF-8 with a byte order mark and CRLF, the schema and
#     the pictures as they are), and under Wine
#     quilmo.exe opens its windows and quilmo-cli.exe converts the example;
#   - the help pages render in Chromium (scripts/test-help.sh).
#
#   scripts/test-release.sh [--no-windows]   --no-windows: no ZIP, no Wine
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dist=$top/dist
examples=$top/examples

windows=1
for arg in "$@"; do
  case "$arg" in
    --no-windows) windows=0 ;;
    -h|--help) sed -n 2,25p "$0"; exit 0 ;;
    *) echo "test-release.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

fail() {
  echo "test-release.sh: $*" >&2
  exit 1
}

if [ "$windows" = 1 ]; then
  "$top/scripts/package.sh"
else
  "$top/scripts/package.sh" --no-windows
fi

work=$(mktemp -d /tmp/quilmo-release-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "== one version in every name"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' \
  "$top/build-package/linux/CPackConfig.cmake")
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no version in the build: '$version'"
deb=$dist/quilmo_${version}_amd64.deb
tarball=$dist/quilmo-$version-linux-x86_64.tar.gz
zip=$dist/quilmo-$version-win32.zip
want=("$deb" "$tarball")
[ "$windows" = 1 ] && want+=("$zip")
for f in "${want[@]}"; do [ -f "$f" ] || fail "$(basename "$f") missing from dist/"; done
found=$(cd "$dist" && ls | grep -v -x SHA256SUMS | sort)
[ "$found" = "$(for f in "${want[@]}"; do basename "$f"; done | sort)" ] ||
  fail "dist/ holds other files: $found"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
[ "$(wc -l < "$dist/SHA256SUMS")" = "${#want[@]}" ] || fail "SHA256SUMS does not cover every file"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's Version is not $version"

echo "== lintian"
# No error and no warning; informational tags are listed.
lintian --no-cfg --fail-on error,warning --display-info "$deb" 2>&1 |
  grep -v 'running with root privileges' || true
lintian --no-cfg --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian complains about $deb"

# The files of the package below its prefix (/usr in the .deb, the top
# folder in the tarball), and checks of one installed tree.
files=(
  bin/quilmo
  share/man/man1/quilmo.1.gz
  share/bash-completion/completions/quilmo
  share/zsh/vendor-completions/_quilmo
  share/doc/quilmo/README.md
  share/doc/quilmo/changelog.gz
  share/doc/quilmo/copyright
)
# The documents the manual and the read-me point to, byte for byte.
documents=()
for f in "$top"/docs/*.md "$top"/docs/report-schema.json "$top"/docs/roll-example.png \
         "$top"/docs/roll-example.svg; do
  documents+=("$(basename "$f")")
done
[ "${#documents[@]}" -ge 7 ] || fail "docs/ holds fewer documents than the package ships"
for f in "${documents[@]}"; do files+=("share/doc/quilmo/$f"); done
# check_tree PREFIX WHAT [FILE...]: the FILEs besides those of every tree.
check_tree() {
  local prefix=$1 what=$2 f
  shift 2
  for f in "${files[@]}"; do
    [ -f "$prefix/$f" ] || fail "$what lacks $f"
  done
  for f in "${documents[@]}"; do
    cmp -s "$prefix/share/doc/quilmo/$f" "$top/docs/$f" || fail "$what: $f differs from docs/$f"
  done
  local extra
  extra=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort |
          grep -v -x -F -f <(printf '%s\n' "${files[@]}" "$@") || true)
  [ -z "$extra" ] || fail "$what holds files nobody checks: $extra"
  [ "$("$prefix/bin/quilmo" --version)" = "quilmo $version" ] ||
    fail "$what: quilmo --version is not $version"
  (cd "$work" && rm -f song.fem && "$prefix/bin/quilmo" convert "$examples/example.mid" song.fem &&
   cmp song.fem "$examples/example.expected.fem") || fail "$what: the example converts otherwise"
}

echo "== the .deb in a throw-away root"
root=$work/root
dpkg -x "$deb" "$root"
check_tree "$root/usr" "the .deb"
readelf -S "$root/usr/bin/quilmo" | grep -q '\.symtab' && fail "usr/bin/quilmo is not stripped"
readelf -d "$root/usr/bin/quilmo" | grep NEEDED | grep -q -i rsvg &&
  fail "usr/bin/quilmo links librsvg: it must load it only for --png"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* && $depends == *libstdc++6* ]] || fail "Depends lacks the C/C++ libraries: $depends"
[[ $depends != *rsvg* ]] || fail "Depends names librsvg: $depends"
[[ $(dpkg-deb -f "$deb" Recommends) == *librsvg2-2* ]] || fail "Recommends lacks librsvg2-2"
"$root/usr/bin/quilmo" roll "$examples/example.mid" "$work/roll.svg" --png "$work/roll.png" ||
  fail "the installed quilmo draws no PNG"
[ "$(head -c 8 "$work/roll.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
  fail "roll --png wrote no PNG"
copyright=$root/usr/share/doc/quilmo/copyright
head -1 "$copyright" | grep -q -x 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
grep -q -x 'Copyright: 2026 the QUILMO authors' "$copyright" || fail "the copyright file lacks the authors"
zcat "$root/usr/share/doc/quilmo/changelog.gz" | head -1 | grep -q "^quilmo ($version) " ||
  fail "the changelog's newest entry is not $version"
manual=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/quilmo.1.gz" 2>"$work/man.err")
[ ! -s "$work/man.err" ] || fail "man warns: $(cat "$work/man.err")"
grep -q "quilmo convert" <<<"$manual" || fail "the manual page renders without its synopsis"
see_also=$(sed -n '/^SEE ALSO/,$p' <<<"$manual")
for f in /usr/share/doc/quilmo/ README.md "${documents[@]}"; do
  grep -q -F "$f" <<<"$see_also" || fail "the manual page does not say where $f is"
done
# The completions as the shells find them: bash's by the command's name, zsh's on fpath.
got=$(PATH=$root/usr/bin:$PATH bash --norc -c '
  source "$1/usr/share/bash-completion/completions/quilmo"
  complete -p quilmo >/dev/null || exit 1
  COMP_WORDS=(quilmo conv) COMP_CWORD=1
  _quilmo 2>/dev/null
  echo "${COMPREPLY[*]}"' _ "$root")
[ "$got" = convert ] || fail "the installed bash completion gives '$got' for quilmo conv"
if command -v zsh >/dev/null; then
  PATH=$root/usr/bin:$PATH zsh -f -c '
    fpath=("$1/usr/share/zsh/vendor-completions" $fpath)
    autoload -U compinit && compinit -u -d "$2/zcompdump"
    [[ $_comps[quilmo] == _quilmo ]]' _ "$root" "$work" ||
    fail "zsh does not load the installed completion"
fi
echo "the .deb: every file, version $version, the example, a PNG, man, bash and zsh completion"

echo "== the tarball in an empty folder"
mkdir "$work/tar"
tar -xzf "$tarball" -C "$work/tar"
[ "$(ls "$work/tar")" = "quilmo-$version-linux-x86_64" ] || fail "the tarball has not one top folder"
tartop=$work/tar/quilmo-$version-linux-x86_64
check_tree "$tartop" "the tarball" README
[ -f "$tartop/README" ] || fail "the tarball has no README at its top"
head -1 "$tartop/README" | grep -q "^QUILMO $version " || fail "the tarball's README has no version $version"
for f in bin/quilmo share/man/man1/quilmo.1.gz README.md "${documents[@]}"; do
  grep -q -F "$f" "$tartop/README" || fail "the tarball's README does not name $f"
done
echo "the tarball: every file, a README at its top, version $version, the example"

if [ "$windows" = 1 ]; then
  echo "== the ZIP in a bare folder, under Wine"
  mkdir "$work/zip"
  (cd "$work/zip" && unzip -q "$zip")
  folder=$work/zip/quilmo-$version-win32
  [ "$(ls "$work/zip")" = "quilmo-$version-win32" ] || fail "the ZIP has not one top folder"
  [ "$(ls "$folder" | sort | tr '\n' ' ')" = \
    "LICENSE.txt QUILMO.chm README-en.txt README.txt docs quilmo-cli.exe quilmo.exe " ] ||
    fail "the ZIP holds $(ls "$folder" | tr '\n' ' ')"
  python3 - "$folder" "$version" "$top/docs" <<'PY' || fail "the ZIP's texts or version resource are wrong"
import os, re, sys
folder, version, docs = sys.argv[1:4]
# The documents: each .md as text for Notepad, the others as they are.
shipped = sorted(os.listdir(f"{folder}/docs"))
want = sorted([n[:-3] + ".txt" for n in os.listdir(docs) if n.endswith(".md")] +
              ["report-schema.json", "roll-example.png", "roll-example.svg"])
assert shipped == want, f"docs holds {shipped}"
for name in os.listdir(docs):
    if name.endswith(".md"):
        source = open(f"{docs}/{name}", "rb").read()
        data = open(f"{folder}/docs/{name[:-3]}.txt", "rb").read()
        assert data == b"\xef\xbb\xbf" + source.replace(b"\n", b"\r\n"), f"docs/{name}: not as text"
    elif name in want:
        source = open(f"{docs}/{name}", "rb").read()
        assert open(f"{folder}/docs/{name}", "rb").read() == source, f"docs/{name} differs"
for name, encoding in (("README.txt", "cp932"), ("README-en.txt", "utf-8-sig"),
                       ("LICENSE.txt", "ascii")):
    data = open(f"{folder}/{name}", "rb").read()
    assert (encoding == "utf-8-sig") == data.startswith(b"\xef\xbb\xbf"), f"{name}: byte order mark"
    text = data.decode(encoding)  # fails on bytes outside the code page
    lines = data.split(b"\n")[:-1]
    assert lines and all(l.endswith(b"\r") for l in lines), f"{name}: not every line ends in CRLF"
    if name.startswith("README"):
        assert f"QUILMO {version}" in text.splitlines()[0], f"{name}: no version {version}"
assert "Copyright (c) 2026 the QUILMO authors" in open(f"{folder}/LICENSE.txt").read()
exe = open(f"{folder}/quilmo.exe", "rb").read()
m = re.search("FileVersion\0+".encode("utf-16-le") + rb"((?:[^\0]\0)+)", exe)
assert m and m.group(1).decode("utf-16-le").replace(", ", ".") == version, "FileVersion"
PY
  winbuild=${QUILMO_WIN_BUILD:-$top/build-win}
  # quilmo_shots (a tool of the Windows tests) opens every window of the
  # quilmo.exe it is given.
  if [ ! -f "$winbuild/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$winbuild" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw32.cmake" >/dev/null
  fi
  cmake --build "$winbuild" -j8 --target quilmo_shots >/dev/null
  "$top/scripts/wine-env.sh" --prefix "$winbuild/wineprefix" --keep-prefix -- bash -c '
    set -e
    folder=$1 examples=$2 shots=$3 version=$4
    cd "$folder"
    wine "$shots" "Z:$folder/quilmo.exe" "Z:$folder" > shots.log
    for window in main_101 conversion_103 volume_107 output_104 about_105; do
      test -s "$window.bmp" || { echo "quilmo.exe from the ZIP: no window $window" >&2; exit 1; }
    done
    echo "quilmo.exe from the ZIP opens its five windows"
    test "$(wine quilmo-cli.exe --version | tr -d "\r")" = "quilmo $version"
    cp "$examples/example.mid" song.mid
    wine quilmo-cli.exe convert song.mid song.fem --yes
    cmp song.fem "$examples/example.expected.fem"
    echo "quilmo-cli.exe from the ZIP: version $version, converts the example"
  ' _ "$folder" "$examples" "$winbuild/bin/quilmo_shots.exe" "$version" ||
    fail "the ZIP's programs under Wine"
fi

echo "== help pages"
"$top/scripts/test-help.sh" "$work/help-shots"
echo "== release tests passed"
