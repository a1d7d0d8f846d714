#!/usr/bin/env bash
# The peak memory of velmora-cli with all its children (bench/peak-memory.py:
# a fresh cgroup's peak where one can be made, and the summed resident sets
# sampled every 10 ms), in one run:
#   SMALL small files at -j JOBS   vs  GNU parallel running gs on them   (goal: <= 1.3)
#   NOISY files printing ~3 MB     vs  a tenth as many                   (goal: no more)
# Prints the figures and the ratios. VELMORA_BENCH_BASELINE: another
# velmora-cli (an earlier build) measured in the same run.
# Usage: bench/memory-ratio.sh [build folder] [small files] [noisy files] [jobs]
#   (defaults: build, 5000, 2000, 15)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
small=${2:-5000}
noisy=${3:-2000}
jobs=${4:-15}
few=$(( noisy / 10 ))
cli=$build/bin/velmora-cli
base=${VELMORA_BENCH_BASELINE:-}
peak=$top/bench/peak-memory.py
[ -x "$cli" ] || { echo "no $cli; build first" >&2; exit 2; }
for tool in parallel python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done

# Outside TMPDIR and /tmp: the resident worker must write with its permits.
work=$(mktemp -d "$build/memory-ratio.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/small" "$work/noisy" "$work/few" "$work/out"

# One page with a line of text: the smallest genuine file.
for i in $(seq 1 "$small"); do
  printf '%%!PS\n/Helvetica findfont 12 scalefont setfont 72 700 moveto (Datei %d) show showpage\n' \
    "$i" >"$work/small/s$(printf %05d "$i").ps"
done
# 50,000 lines of 61 bytes on standard output, then a page.
for i in $(seq 1 "$noisy"); do
  printf '%%!PS\n1 1 50000 { pop (Velmora-Lauf %05d: diese Zeile fuellt die Ausgabe auf.....\\n) print } for\n/Helvetica findfont 12 scalefont setfont 72 700 moveto (laut) show showpage\n' \
    "$i" >"$work/noisy/n$(printf %05d "$i").ps"
done
for f in $(ls "$work/noisy" | head -n "$few"); do cp "$work/noisy/$f" "$work/few/"; done

# The peak of a command as "CGROUP RSS" in bytes (CGROUP "-" without one).
measure() {
  rm -rf "$work/out" && mkdir "$work/out"
  rm -f "$work/peak.txt"
  # A noisy file fails (its output is its failure): any status will do.
  "$peak" "$work/peak.txt" "$@" >/dev/null 2>"$work/err.txt" || true
  [ -s "$work/peak.txt" ] || { echo "not measured: $*" >&2; tail -n 5 "$work/err.txt" >&2; exit 1; }
  sed -E 's/^cgroup=([^ ]*) rss=([^ ]*) method=(.*)$/\1 \2/' "$work/peak.txt"
}
cli_run() { measure "$1" -g /usr -s "$2" -d "$work/out" -j "$jobs" '*.ps'; }
# The switches velmora-cli hands to gs for the screen profile without security.
parallel_run() {
  measure bash -c 'cd "$1" && printf "%s\0" *.ps | parallel -0 --will-cite -j "$2" \
    /usr/bin/gs -q -dBATCH -dNOPAUSE -P- -I/usr/lib -sDEVICE#pdfwrite -sPAPERSIZE#a4 \
      -dCompatibilityLevel#1.4 -dPDFSETTINGS#/screen "-sOutputFile#$3/{.}.pdf" {} \
      "</dev/null" ">/dev/null" "2>&1"' _ "$work/small" "$jobs" "$work/out"
}
count_pdfs() { find "$work/out" -name '*.pdf' | wc -l; }
mib() { [ "$1" = - ] && echo "   -   " || awk -v b="$1" 'BEGIN { printf "%7.1f", b / 1048576 }'; }
div() { [ "$1" = - ] || [ "$2" = - ] && echo "-" || awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
row() { printf '%-44s %s MiB  %s MiB\n' "$1" "$(mib "$2")" "$(mib "$3")"; }

method=$("$peak" "$work/peak.txt" true && sed -E 's/.*method=//' "$work/peak.txt")
printf 'files: %d small, %d and %d noisy; -j %d; cores: %d; cgroup: %s\n' \
  "$small" "$noisy" "$few" "$jobs" "$(nproc)" "$method"
printf '%-44s %11s  %11s\n' "" "cgroup" "summed RSS"

read -r p_cg p_rss < <(parallel_run)
[ "$(count_pdfs)" = "$small" ] || { echo "parallel: $(count_pdfs) of $small PDFs" >&2; exit 1; }
row "GNU parallel + gs, $small small files" "$p_cg" "$p_rss"

report() { # label, velmora-cli
  local cg rss ncg nrss fcg frss
  read -r cg rss < <(cli_run "$2" "$work/small")
  [ "$(count_pdfs)" = "$small" ] || { echo "$1: $(count_pdfs) of $small PDFs" >&2; exit 1; }
  read -r ncg nrss < <(cli_run "$2" "$work/noisy")
  read -r fcg frss < <(cli_run "$2" "$work/few")
  row "$1, $small small files" "$cg" "$rss"
  row "$1, $noisy noisy files" "$ncg" "$nrss"
  row "$1, $few noisy files" "$fcg" "$frss"
  printf '%-44s %11s  %11s   (goal: <= 1.3)\n' "  small: velmora-cli / parallel" \
    "$(div "$cg" "$p_cg")" "$(div "$rss" "$p_rss")"
  printf '%-44s %11s  %11s   (goal: <= 1.0, sampling aside)\n' "  noisy: $noisy / $few files" \
    "$(div "$ncg" "$fcg")" "$(div "$nrss" "$frss")"
}
report "velmora-cli" "$cli"
if [ -n "$base" ]; then
  report "baseline $(basename "$base")" "$base"
fi
