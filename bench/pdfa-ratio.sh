#!/usr/bin/env bash
# PDF/A-2b in the resident engine against one Ghostscript per file, and what
# --pdfa costs in each, over groff documents of 3 to 10 pages, one job each.
# Prints the times and the ratios.
# Usage: bench/pdfa-ratio.sh [build folder] [files]   (defaults: build, 40)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build}
files=${2:-40}
cli=$build/bin/velmora-cli
[ -x "$cli" ] || { echo "no $cli; build first" >&2; exit 2; }

# Outside TMPDIR and /tmp: the resident worker must write with its permits.
work=$(mktemp -d "$build/pdfa-ratio.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ps"
for i in $(seq 1 "$files"); do
  {
    echo ".TL"
    echo "Dokument $i"
    for p in $(seq 1 $(( 3 + i % 8 ))); do
      echo ".PP"
      echo "Datei $i, Seite $p: \\fBfett\\fP, \\fIkursiv\\fP und \\f(CWSchreibmaschine\\fP."
      echo ".bp"
    done
  } | groff -ms -Tps > "$work/ps/doc$i.ps"
done

seconds() { # engine, extra options...
  local engine=$1 out=$work/out-$1-$#
  shift
  mkdir -p "$out"
  local start end
  start=$(date +%s.%N)
  "$cli" -j1 --engine "$engine" -s "$work/ps" -d "$out" "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

proc_a=$(seconds process --pdfa)
res_a=$(seconds resident --pdfa)
proc=$(seconds process)
res=$(seconds resident)
printf 'files %d\n' "$files"
printf 'PDF/A: process %.2f s, resident %.2f s, ratio %s\n' "$proc_a" "$res_a" "$(div "$res_a" "$proc_a")"
printf 'plain: process %.2f s, resident %.2f s, ratio %s\n' "$proc" "$res" "$(div "$res" "$proc")"
printf 'PDF/A over plain: process %s, resident %s\n' "$(div "$proc_a" "$proc")" "$(div "$res_a" "$res")"
