#!/usr/bin/env bash
# The README's recipe for a batch spread over several machines (each file sent
# there, its PDF fetched back) against velmora-cli on this machine alone with
# as many jobs as the machines have slots, over the same PostScript files:
#   spread / local   (below 1: spreading pays for files of this size)
# Usage: bench/parallel-ratio.sh SSHLOGINS [build folder] [files] [pages]
#   e.g. bench/parallel-ratio.sh 8/host1,8/host2 build 200 20
# Each machine needs velmora-cli and rsync on its PATH and an ssh login that
# does not ask; PARALLEL_SSH (for example "ssh -F my-config") is honoured as
# GNU parallel honours it. Defaults: build, 60 files of 2 pages.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
logins=${1:?usage: $0 SSHLOGINS [build folder] [files] [pages]}
build=${2:-$top/build}
files=${3:-60}
pages=${4:-2}
cli=$build/bin/velmora-cli
join=$top/scripts/velmora-join-reports
[ -x "$cli" ] || { echo "no $cli; build first" >&2; exit 2; }
for tool in parallel rsync groff; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
# The slots of all machines ("2/host1,host2" has 2 + 1).
slots=$(awk -v s="$logins" 'BEGIN { n = split(s, a, ","); t = 0
  for (i = 1; i <= n; i++) t += (a[i] ~ /^[0-9]+\//) ? a[i] + 0 : 1; print t }')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/spread" "$work/local"

# Running text made by groff, PAGES pages per file.
for i in $(seq 1 "$files"); do
  {
    echo ".ll 16c"
    for p in $(seq 1 "$pages"); do
      for l in $(seq 1 30); do echo "Datei $i, Seite $p, Zeile $l: Velmora wandelt PostScript in PDF um."; done
      if [ "$p" != "$pages" ]; then echo ".bp"; fi
    done
  } | groff -Tps >"$work/spread/doc $(printf %03d "$i").ps"
done
cp "$work"/spread/*.ps "$work/local/"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }

t0=$(now)
(cd "$work/local" && "$cli" -j "$slots" --report json --quiet >"$work/local.jsonl") || true
t1=$(now)
(
  cd "$work/spread"
  export RSYNC_OLD_ARGS=1
  find . -name '*.ps' -print0 |
    parallel -0 --will-cite --sshlogin "$logins" --workdir ... \
      --transferfile {} --return {.}.pdf --cleanup \
      "printf '%s\0' {} | velmora-cli --report json --quiet -0 --files-from -" \
      >"$work/spread.jsonl"
) || true
t2=$(now)

local_s=$(elapsed "$t0" "$t1")
spread_s=$(elapsed "$t1" "$t2")
printf 'files: %d of %d pages  slots: %d (%s)\n' "$files" "$pages" "$slots" "$logins"
printf 'velmora-cli -j %d here: %8.2f s\n' "$slots" "$local_s"
printf 'spread with parallel: %8.2f s   ratio %.3f\n' "$spread_s" \
  "$(awk -v a="$spread_s" -v b="$local_s" 'BEGIN { print a / b }')"
for d in local spread; do
  summary=$("$join" "$work/$d.jsonl" | tail -n 1) || true
  count=$(find "$work/$d" -name '*.pdf' | wc -l)
  [ "$count" = "$files" ] || { echo "$d: $count of $files PDFs; $summary" >&2; exit 1; }
done
