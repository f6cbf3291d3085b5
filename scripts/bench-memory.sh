#!/usr/bin/env bash
# Peak memory (VmHWM, by /usr/bin/time) of the command line over the input's
# size, on a song it makes: convert, convert --report-json, roll (whole and
# a part), dump (listing, --csv, --json) and dump --json of a song of one
# long text. Not part of scripts/test.sh.
#
#   scripts/bench-memory.sh [--song phrase|dense|sequencer|note-heavy] [--mib N] [QUILMO...]
#   QUILMO: the programs to measure (default: build/bin/quilmo); the song is
#   written by build/bin/quilmo_write_song (-DQUILMO_BENCH=ON).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kind=phrase
mib=256
while [ $# -gt 0 ]; do
  case "$1" in
    --song) kind=$2; shift ;;
    --mib) mib=$2; shift ;;
    -h|--help) sed -n 2,10p "$0"; exit 0 ;;
    *) break ;;
  esac
  shift
done
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("$top/build/bin/quilmo")
[ -x /usr/bin/time ] || { echo "bench-memory.sh: needs /usr/bin/time (Debian's time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
song="$work/$kind.mid"
"$top/build/bin/quilmo_write_song" "$kind" $((mib << 20)) "$song"
# One meta text event of the same size (at most the 2^28 - 1 bytes a length
# can say).
python3 - "$work/text.mid" $((mib << 20)) <<'PY'
import sys
n = min(int(sys.argv[2]), (1 << 28) - 64)
text = (bytes(range(32, 127)) * (n // 95 + 1))[:n]
q = [n & 0x7F]
n >>= 7
while n:
    q.insert(0, 0x80 | (n & 0x7F))
    n >>= 7
body = b"\x00\xff\x01" + bytes(q) + text + b"\x00\xff\x2f\x00"
with open(sys.argv[1], "wb") as f:
    f.write(b"MThd\0\0\0\6\0\1\0\1\1\xe0MTrk" + len(body).to_bytes(4, "big") + body)
PY

runs=("convert|convert SONG OUT.mid --yes"
      "convert --report|convert SONG OUT.mid --yes --report-json OUT.json"
      "roll|roll SONG OUT.svg --yes"
      "roll --from 0 --to 0.5|roll SONG OUT.svg --yes --from 0 --to 0.5"
      "dump|dump SONG"
      "dump --csv|dump SONG --csv"
      "dump --json|dump SONG --json"
      "dump --json, one text|dump TEXT --json")
size=$(stat -c %s "$song")
text_size=$(stat -c %s "$work/text.mid")
printf '%s song of %.0f MiB; peak MiB, x input, seconds, exit status\n' "$kind" \
  "$(echo "$size / 1048576" | bc -l)"
printf '%-24s' "run"
for p in "${programs[@]}"; do printf ' | %-30s' "$p"; done
echo
for entry in "${runs[@]}"; do
  label=${entry%%|*}
  args=${entry#*|}
  input=$size
  [[ $args == *TEXT* ]] && input=$text_size
  printf '%-24s' "$label"
  for p in "${programs[@]}"; do
    line=${args//SONG/$song}
    line=${line//TEXT/$work/text.mid}
    line=${line//OUT/$work/out}
    # shellcheck disable=SC2086
    /usr/bin/time -f '%M %e %x' -o "$work/time" "$p" $line >/dev/null 2>"$work/err" || true
    read -r kb seconds status < <(tail -1 "$work/time")
    printf ' | %7.0f %6.2fx %7.1fs %3s      ' "$(echo "$kb / 1024" | bc -l)" \
      "$(echo "$kb * 1024 / $input" | bc -l)" "$seconds" "$status"
  done
  echo
done
