#!/usr/bin/env bash
# velmora-cli against a plain shell loop that runs gs directly with the same
# switches, over the same PostScript files, in one run:
#   velmora-cli --jobs N (N = number of cores)  vs  the loop   (goal: <= 1.2 / min(cores, files))
#   velmora-cli --jobs 1                        vs  the loop   (goal: <= 1.05)
# Usage: bench/cli-jobs.sh [build folder] [files]   (defaults: build, 200)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build}
files=${2:-200}
cli=$build/bin/velmora-cli
cores=$(nproc)
[ -x "$cli" ] || { echo "no $cli; build first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ps" "$work/loop" "$work/j1" "$work/jn"

# Two pages of running text per file, made by groff.
for i in $(seq 1 "$files"); do
  {
    echo ".ll 16c"
    for p in 1 2; do
      for l in $(seq 1 30); do echo "Datei $i, Seite $p, Zeile $l: Velmora wandelt PostScript in PDF um."; done
      if [ "$p" = 1 ]; then echo ".bp"; fi
    done
  } | groff -Tps > "$work/ps/doc$(printf %03d "$i").ps"
done

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }

# The switches velmora-cli hands to gs for the screen profile without security.
loop() {
  for f in "$work"/ps/*.ps; do
    name=${f##*/}
    name=${name%.ps}
    /usr/bin/gs -q -dBATCH -dNOPAUSE -P- -I/usr/lib -sDEVICE#pdfwrite -sPAPERSIZE#a4 \
      -dCompatibilityLevel#1.4 -dPDFSETTINGS#/screen "-sOutputFile=$work/loop/$name.pdf" "$f" \
      </dev/null >/dev/null 2>&1
  done
}

# Warm the page cache and Ghostscript's fonts once.
/usr/bin/gs -q -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=/dev/null "$work/ps/doc001.ps" </dev/null >/dev/null 2>&1

# Each contender runs ROUNDS times, interleaved so that a burst of other load
# on the machine hits all of them alike; the fastest round of each counts.
rounds=${VELMORA_BENCH_ROUNDS:-3}
best_loop=; best_j1=; best_jn=
keep_best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
for r in $(seq 1 "$rounds"); do
  rm -f "$work"/loop/* "$work"/j1/* "$work"/jn/*
  t0=$(now); loop; t1=$(now)
  "$cli" -g /usr -s "$work/ps" -d "$work/j1" -j 1 >/dev/null; t2=$(now)
  "$cli" -g /usr -s "$work/ps" -d "$work/jn" -j "$cores" >/dev/null; t3=$(now)
  best_loop=$(keep_best "$best_loop" "$(elapsed "$t0" "$t1")")
  best_j1=$(keep_best "$best_j1" "$(elapsed "$t1" "$t2")")
  best_jn=$(keep_best "$best_jn" "$(elapsed "$t2" "$t3")")
done

loop_s=$best_loop; j1_s=$best_j1; jn_s=$best_jn
n=$(( cores < files ? cores : files ))
printf 'cores: %d  files: %d  rounds: %d (fastest counts)\n' "$cores" "$files" "$rounds"
printf 'gs loop:              %8.2f s\n' "$loop_s"
printf 'velmora-cli --jobs 1: %8.2f s   ratio %.3f (goal <= 1.05)\n' "$j1_s" "$(div "$j1_s" "$loop_s")"
printf 'velmora-cli --jobs %d: %7.2f s   ratio %.3f (goal <= %.3f)\n' "$cores" "$jn_s" \
  "$(div "$jn_s" "$loop_s")" "$(div 1.2 "$n")"
for d in j1 jn; do
  count=$(ls "$work/$d" | wc -l)
  [ "$count" = "$files" ] || { echo "velmora-cli ($d) wrote $count of $files PDFs" >&2; exit 1; }
done
