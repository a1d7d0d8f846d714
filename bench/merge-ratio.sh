#!/usr/bin/env bash
# --merge against its references, in one run:
#  - size: the merged PDF of 20 manual pages against one Ghostscript run over
#    all the PostScript files into one PDF (which shares the fonts), with the
#    profiles "Bildschirm" (screen) and "Vorabdruck" (prepress, font subsets);
#  - time: the whole --merge run against converting the same files without
#    merging (with the default --jobs, and with -j1), the four runs taking
#    turns in each round, medians of ROUNDS rounds (VELMORA_BENCH_ROUNDS,
#    default 7), the load printed with them;
#  - many files: COUNT one-page files merged under a limit of 64 open files,
#    with the peak memory of the run (velmora-cli and its Ghostscript) against
#    the merged PDF's size.
# Usage: bench/merge-ratio.sh [build folder] [COUNT]   (defaults: build, 10000)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build}
count=${2:-10000}
cli=$build/bin/velmora-cli
[ -x "$cli" ] || { echo "no $cli; build first" >&2; exit 2; }

work=$(mktemp -d "$build/merge-ratio.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ps" "$work/many"

# 20 manual pages of some length, as PostScript.
n=0
for page in ls cp mv find grep sed awk tar gzip ssh bash make gcc git man less rsync curl \
            ps top du df chmod chown date sort; do
  [ $n -lt 20 ] || break
  src=$(man -w "$page" 2>/dev/null) || continue
  man -Tps -l "$src" > "$work/ps/$(printf '%02d' $n)-$page.ps" 2>/dev/null || continue
  n=$((n + 1))
done
[ $n -eq 20 ] || { echo "only $n manual pages found" >&2; exit 2; }

now() { date +%s.%N; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
size() { stat -c %s "$1"; }
timed() { # command...: its time
  local s; s=$(now); "$@" >/dev/null; awk -v a="$s" -v b="$(now)" 'BEGIN { print b - a }'
}
median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 }
  END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
load() { uptime | sed 's/.*load average: //'; }
rounds=${VELMORA_BENCH_ROUNDS:-7}

printf 'manual pages: %d files, %d bytes of PostScript\n' "$n" "$(cat "$work"/ps/*.ps | wc -c)"
for profile in screen prepress; do
  gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sPAPERSIZE=a4 -dCompatibilityLevel=1.4 \
     -dPDFSETTINGS=/$profile -sOutputFile="$work/one-$profile.pdf" "$work"/ps/*.ps
  "$cli" -q -p "$profile" -s "$work/ps" --merge "$work/merged-$profile.pdf" >/dev/null
  ref=$(size "$work/one-$profile.pdf") merged=$(size "$work/merged-$profile.pdf")
  mkdir -p "$work/each-$profile"
  before=$(load)
  all_merge= all_each= all_merge1= all_each1=
  for _ in $(seq 1 "$rounds"); do
    all_merge+=" $(timed "$cli" -q -p "$profile" -s "$work/ps" --merge "$work/merged-$profile.pdf")"
    all_each+=" $(timed "$cli" -q -p "$profile" -s "$work/ps" -d "$work/each-$profile")"
    all_merge1+=" $(timed "$cli" -q -j1 -p "$profile" -s "$work/ps" --merge \
                          "$work/merged-$profile.pdf")"
    all_each1+=" $(timed "$cli" -q -j1 -p "$profile" -s "$work/ps" -d "$work/each-$profile")"
  done
  t_merge=$(echo "$all_merge" | median) t_each=$(echo "$all_each" | median)
  t_merge1=$(echo "$all_merge1" | median) t_each1=$(echo "$all_each1" | median)
  printf '%s: size merged %d, one gs run %d, ratio %s\n' "$profile" "$merged" "$ref" \
    "$(div "$merged" "$ref")"
  printf '%s: time --merge %.3f s, without merging %.3f s, ratio %s (default jobs)\n' \
    "$profile" "$t_merge" "$t_each" "$(div "$t_merge" "$t_each")"
  printf '%s: time --merge %.3f s, without merging %.3f s, ratio %s (-j1)\n' \
    "$profile" "$t_merge1" "$t_each1" "$(div "$t_merge1" "$t_each1")"
  printf '%s: medians of %d rounds, load before %s, after %s\n' "$profile" "$rounds" "$before" \
    "$(load)"
done

for i in $(seq 1 "$count"); do
  printf '%%!PS\n/Helvetica findfont 14 scalefont setfont 72 700 moveto (Seite %d) show showpage\n' \
    "$i" > "$work/many/$(printf '%05d' "$i").ps"
done
report=$work/peak
start=$(now)
(ulimit -n 64 && exec python3 "$top/bench/peak-memory.py" "$report" \
   "$cli" -q -s "$work/many" --merge "$work/many.pdf") >/dev/null
end=$(now)
merged=$(size "$work/many.pdf")
rss=$(sed -n 's/.*rss=\([0-9]*\).*/\1/p' "$report")
cgroup=$(sed -n 's/.*cgroup=\([0-9-]*\).*/\1/p' "$report")
pages=$(pdfinfo "$work/many.pdf" | awk '/^Pages:/ { print $2 }')
printf '%d one-page files under ulimit -n 64: %s pages, %d bytes, %.1f s\n' \
  "$count" "$pages" "$merged" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
printf 'peak memory: rss %d (%.1f MiB), cgroup %s; merged size %.1f MiB; rss - 2 x size = %.1f MiB\n' \
  "$rss" "$(div "$rss" 1048576)" "$cgroup" "$(div "$merged" 1048576)" \
  "$(awk -v r="$rss" -v m="$merged" 'BEGIN { printf "%.1f", (r - 2 * m) / 1048576 }')"
printf 'load: %s\n' "$(load)"
