#!/usr/bin/env bash
# velmora-cli converting one file against one gs call with the same switches,
# side by side in one run:
#   one file:  ROUNDS rounds, each timing the gs call, velmora-cli (its default
#              engine) and velmora-cli --engine process on the same file, in
#              turn; the medians count        (goal: velmora-cli <= 1.1 x gs)
#   per file:  velmora-cli run once per file, as a batch spread over
#              machines with one file per job runs it, against gs once per
#              file, over the same files, file by file in turn
# VELMORA_BENCH_CLI names another velmora-cli (say, an earlier build) to time
# beside this build's in both parts.
# Usage: bench/one-file-ratio.sh [build folder] [rounds] [files]   (defaults: build, 30, 40)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build}
rounds=${2:-30}
files=${3:-40}
cli=$build/bin/velmora-cli
other=${VELMORA_BENCH_CLI:-}
[ -x "$cli" ] || { echo "no $cli; build first" >&2; exit 2; }

# Outside TMPDIR and /tmp, as a user's folders are.
work=$(mktemp -d "$build/one-file-ratio.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ps" "$work/gs" "$work/cli" "$work/proc" "$work/other"

# One page of running text per file, made by groff.
for i in $(seq 1 "$files"); do
  {
    echo ".ll 16c"
    for l in $(seq 1 30); do echo "Datei $i, Zeile $l: Velmora wandelt PostScript in PDF um."; done
  } | groff -Tps >"$work/ps/doc$(printf %03d "$i").ps"
done
one=$work/ps/doc001.ps

# The switches velmora-cli hands to gs for the screen profile without security.
gs_call() { # input, output
  /usr/bin/gs -q -dBATCH -dNOPAUSE -P- -I/usr/lib -sDEVICE#pdfwrite -sPAPERSIZE#a4 \
    -dCompatibilityLevel#1.4 -dPDFSETTINGS#/screen "-sOutputFile=$2" "$1" </dev/null >/dev/null 2>&1
}
# Seconds the command takes, from the shell's clock (no process of its own).
timed() {
  local start=$EPOCHREALTIME
  "$@" </dev/null >/dev/null 2>&1
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", b - a }'
}
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# Warm the page cache and Ghostscript's fonts once.
gs_call "$one" "$work/gs/warm.pdf"
"$cli" -g /usr -d "$work/cli" -j 1 "$one" >/dev/null

: >"$work/t-gs"; : >"$work/t-cli"; : >"$work/t-proc"; : >"$work/t-other"
for r in $(seq 1 "$rounds"); do
  timed gs_call "$one" "$work/gs/doc001.pdf" >>"$work/t-gs"
  timed "$cli" -g /usr -d "$work/cli" -j 1 "$one" >>"$work/t-cli"
  timed "$cli" --engine process -g /usr -d "$work/proc" -j 1 "$one" >>"$work/t-proc"
  if [ -n "$other" ]; then timed "$other" -g /usr -d "$work/other" -j 1 "$one" >>"$work/t-other"; fi
done
gs_s=$(median "$work/t-gs")
printf 'one file, median of %d rounds:\n' "$rounds"
printf '  one gs call:                    %.4f s\n' "$gs_s"
printf '  velmora-cli:                    %.4f s   ratio %s (goal <= 1.1)\n' "$(median "$work/t-cli")" \
  "$(div "$(median "$work/t-cli")" "$gs_s")"
printf '  velmora-cli --engine process:   %.4f s   ratio %s\n' "$(median "$work/t-proc")" \
  "$(div "$(median "$work/t-proc")" "$gs_s")"
if [ -n "$other" ]; then
  printf '  %s: %.4f s   ratio %s\n' "$other" "$(median "$work/t-other")" \
    "$(div "$(median "$work/t-other")" "$gs_s")"
fi

# One velmora-cli per file against one gs per file, file by file in turn, so
# that a burst of load from elsewhere hits both alike; three passes summed.
: >"$work/l-gs"; : >"$work/l-cli"; : >"$work/l-other"
for r in 1 2 3; do
  for f in "$work"/ps/*.ps; do
    n=${f##*/}
    timed gs_call "$f" "$work/gs/${n%.ps}.pdf" >>"$work/l-gs"
    timed "$cli" -g /usr -d "$work/cli" -j 1 "$f" >>"$work/l-cli"
    if [ -n "$other" ]; then timed "$other" -g /usr -d "$work/other" -j 1 "$f" >>"$work/l-other"; fi
  done
done
sum() { awk '{ s += $1 } END { printf "%.3f", s }' "$1"; }
printf 'one process per file, %d files three times over:\n' "$files"
printf '  gs per file:                    %s s\n' "$(sum "$work/l-gs")"
printf '  velmora-cli per file:           %s s   ratio %s\n' "$(sum "$work/l-cli")" \
  "$(div "$(sum "$work/l-cli")" "$(sum "$work/l-gs")")"
if [ -n "$other" ]; then
  printf '  %s per file: %s s   ratio %s\n' "$other" "$(sum "$work/l-other")" \
    "$(div "$(sum "$work/l-other")" "$(sum "$work/l-gs")")"
fi
count=$(ls "$work/cli" | wc -l)
[ "$count" = "$files" ] || { echo "velmora-cli wrote $count of $files PDFs" >&2; exit 1; }
