#!/usr/bin/env bash
# The resident engine against starting Ghostscript once per file, in one run,
# over documents of 9 to 25 pages of running text made by groff:
#   velmora-cli --jobs 1 (resident)            vs  a shell loop of gs        (goal: <= 0.30)
#   velmora-cli --jobs N (resident), 4x files  vs  --jobs N --engine process (goal: <= 0.35)
# with N the number of cores. Prints the times, the ratios and the core count.
# Usage: bench/engine-ratio.sh [build folder] [files]   (defaults: build, 120)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build}
files=${2:-120}
cli=$build/bin/velmora-cli
cores=$(nproc)
[ -x "$cli" ] || { echo "no $cli; build first" >&2; exit 2; }

# Outside TMPDIR and /tmp: the resident worker must write with its permits.
work=$(mktemp -d "$build/engine-ratio.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ps" "$work/ps4" "$work/loop" "$work/j1" "$work/res" "$work/proc"

. "$top/bench/docs.sh"
make_docs "$work/ps" "$files"
for c in 1 2 3 4; do
  for f in "$work"/ps/*.ps; do
    cp "$f" "$work/ps4/c$c-${f##*/}"
  done
done


# The switches velmora-cli hands to gs for the screen profile without security.
loop() {
  for f in "$work"/ps/*.ps; do
    name=${f##*/}
    /usr/bin/gs -q -dBATCH -dNOPAUSE -P- -I/usr/lib -sDEVICE#pdfwrite -sPAPERSIZE#a4 \
      -dCompatibilityLevel#1.4 -dPDFSETTINGS#/screen "-sOutputFile=$work/loop/${name%.ps}.pdf" "$f" \
      </dev/null >/dev/null 2>&1
  done
}

/usr/bin/gs -q -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=/dev/null "$work/ps/doc001.ps" </dev/null >/dev/null 2>&1

rounds=${VELMORA_BENCH_ROUNDS:-5}
# VELMORA_BENCH_BASELINE: another velmora-cli (an earlier build) timed in the
# same rounds, so that a change is judged against what it replaces.
base=${VELMORA_BENCH_BASELINE:-}
t_loop=; t_j1=; t_res=; t_proc=; t_bj1=; t_bres=
mkdir -p "$work/bj1" "$work/bres"
for r in $(seq 1 "$rounds"); do
  rm -f "$work"/loop/* "$work"/j1/* "$work"/res/* "$work"/proc/* "$work"/bj1/* "$work"/bres/*
  t0=$(now); loop; t1=$(now)
  "$cli" -g /usr -s "$work/ps" -d "$work/j1" -j 1 --engine resident >/dev/null; t2=$(now)
  "$cli" -g /usr -s "$work/ps4" -d "$work/res" -j "$cores" --engine resident >/dev/null; t3=$(now)
  "$cli" -g /usr -s "$work/ps4" -d "$work/proc" -j "$cores" --engine process >/dev/null; t4=$(now)
  t_loop+=" $(elapsed "$t0" "$t1")"; t_j1+=" $(elapsed "$t1" "$t2")"
  t_res+=" $(elapsed "$t2" "$t3")"; t_proc+=" $(elapsed "$t3" "$t4")"
  if [ -n "$base" ]; then
    t5=$(now); "$base" -g /usr -s "$work/ps" -d "$work/bj1" -j 1 --engine resident >/dev/null
    t6=$(now); "$base" -g /usr -s "$work/ps4" -d "$work/bres" -j "$cores" --engine resident >/dev/null
    t7=$(now)
    t_bj1+=" $(elapsed "$t5" "$t6")"; t_bres+=" $(elapsed "$t6" "$t7")"
  fi
done
best_loop=$(echo "$t_loop" | median); best_j1=$(echo "$t_j1" | median)
best_res=$(echo "$t_res" | median); best_proc=$(echo "$t_proc" | median)
for d in j1 res proc; do
  n=$(find "$work/$d" -name '*.pdf' | wc -l)
  want=$files; [ "$d" = j1 ] || want=$((4 * files))
  [ "$n" = "$want" ] || { echo "only $n of $want PDFs in $d" >&2; exit 1; }
done

echo "cores: $cores, files: $files (and $((4 * files)) for the parallel case), medians of $rounds rounds"
echo "shell loop of gs:                         ${best_loop} s"
echo "velmora-cli --jobs 1 (resident):          ${best_j1} s   ratio $(div "$best_j1" "$best_loop")  (goal <= 0.30)"
echo "velmora-cli --jobs $cores --engine process:   ${best_proc} s"
echo "velmora-cli --jobs $cores (resident):         ${best_res} s   ratio $(div "$best_res" "$best_proc")  (goal <= 0.35)"
if [ -n "$base" ]; then
  b_j1=$(echo "$t_bj1" | median); b_res=$(echo "$t_bres" | median)
  echo "baseline --jobs 1 (resident):             ${b_j1} s   this build / baseline $(div "$best_j1" "$b_j1")"
  echo "baseline --jobs $cores (resident):            ${b_res} s   this build / baseline $(div "$best_res" "$b_res")"
  # Round by round, this build against the baseline of the same round.
  per_round() { paste -d' ' <(echo "$1" | tr ' ' '\n' | sed '/^$/d') <(echo "$2" | tr ' ' '\n' | sed '/^$/d') |
    awk '{ r = $1 / $2; printf "%s%.3f", (NR > 1 ? " " : ""), r; if (r > m) m = r } END { printf "  (worst %.3f)\n", m }'; }
  echo "rounds, --jobs 1 against the baseline:    $(per_round "$t_j1" "$t_bj1")"
  echo "rounds, --jobs $cores against the baseline:   $(per_round "$t_res" "$t_bres")"
fi
