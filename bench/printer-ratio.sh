#!/usr/bin/env bash
# The print queue's own cost, in one run through a private cupsd:
#   N jobs to the Velmora queue,
#   N jobs to a queue with the same PPD whose backend only copies the job to
#   a file (what CUPS and its filters cost without Velmora), and
#   N separate velmora-cli runs, one per PDF that copying backend received,
#   which are the very files the Velmora backend gets to convert.
# Prints (Velmora queue - copying queue) / velmora-cli runs; goal: <= 1.2.
#
# Run as root: the jobs are printed by a user made for the run (an ordinary
# uid, its home inside the run's temporary folder, deleted at the end), and
# the backend runs as root and converts as that user, as on a real system.
# Usage: bench/printer-ratio.sh [build folder] [jobs]   (defaults: build, 20)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build}
jobs=${2:-20}
cli=$build/bin/velmora-cli
backend=$build/bin/velmora-backend
harness=$top/tests/support/private-cupsd
ppd=$top/packaging/velmora.ppd
for f in "$cli" "$backend"; do
  [ -x "$f" ] || { echo "no $f; build first" >&2; exit 2; }
done
[ "$(id -u)" = 0 ] || { echo "run as root (the backend converts as the job's user)" >&2; exit 2; }
[ -x /usr/sbin/cupsd ] || { echo "cupsd is not installed (Debian package cups-daemon)" >&2; exit 2; }

work=$(mktemp -d)
user=velmora-bench-$$
cleanup() {
  "$harness" stop "$work/cups" || true
  userdel "$user" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# The user's home and the job files must be reachable by that user.
chmod 0711 "$work"
mkdir -p "$work/ps" "$work/copies" "$work/cli" "$work/backends" "$work/home"
useradd --home-dir "$work/home" --no-create-home --shell /usr/sbin/nologin --user-group "$user"
chown "$user:" "$work/home" "$work/cli"
chmod 0700 "$work/home"

# The harness installs both backends with mode 0700, so both run as root.
# The copying one writes what reaches it (the filters' PDF) into a file
# named after the job, readable by the user whose velmora-cli takes it up.
cat >"$work/backends/copyto" <<'SH'
#!/bin/sh
[ $# -ge 5 ] || { echo 'direct copyto:/ "Copy" "Copy"'; exit 0; }
umask 022
out=${DEVICE_URI#copyto:}/job-$1.pdf
if [ $# -ge 6 ]; then cat -- "$6" >"$out"; else cat >"$out"; fi
SH

# Two pages of running text per job, made by groff.
for i in $(seq 1 "$jobs"); do
  {
    echo ".ll 16c"
    for p in 1 2; do
      for l in $(seq 1 30); do echo "Auftrag $i, Seite $p, Zeile $l: Velmora druckt in eine PDF-Datei."; done
      if [ "$p" = 1 ]; then echo ".bp"; fi
    done
  } | groff -Tps >"$work/ps/doc$(printf %03d "$i").ps"
done
chmod 0644 "$work"/ps/*

sock=$("$harness" start "$work/cups" "velmora=$backend" "copyto=$work/backends/copyto")
export CUPS_SERVER=$sock
lpadmin -p Velmora -E -v velmora:/ -P "$ppd" 2>/dev/null
lpadmin -p Copy -E -v "copyto:$work/copies" -P "$ppd" 2>/dev/null

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
as_user() { setpriv --reuid="$user" --regid="$user" --init-groups -- env HOME="$work/home" "$@"; }

# Queues all jobs at once, as a user printing a stack of files would, and
# returns once the queue has none left that is not completed. lpstat is
# asked every 20 ms; that grain is small beside a run of several seconds.
print_all() {
  local queue=$1 f
  for f in "$work"/ps/*.ps; do
    as_user lp -d "$queue" -t "$(basename "$f" .ps)" "$f" >/dev/null
  done
  while [ -n "$(lpstat -o "$queue" 2>/dev/null)" ]; do sleep 0.02; done
}

cli_runs() {
  local f
  for f in "$work"/copies/*.pdf; do
    as_user "$cli" -g /usr -s "$work/copies" -d "$work/cli" "$(basename "$f")" >/dev/null
  done
}

# Warm the page cache, the filters and Ghostscript's fonts once.
print_all Copy
rm -f "$work/home/PDF"/*.pdf
print_all Velmora

# Each contender runs ROUNDS times, interleaved so that a burst of other load
# on the machine hits all of them alike; the fastest round of each counts.
rounds=${VELMORA_BENCH_ROUNDS:-3}
best_queue=; best_copy=; best_cli=
keep_best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
for r in $(seq 1 "$rounds"); do
  rm -f "$work/home/PDF"/*.pdf "$work"/copies/* "$work"/cli/*
  t0=$(now); print_all Copy; t1=$(now)
  print_all Velmora; t2=$(now)
  cli_runs; t3=$(now)
  for d in "$work/copies" "$work/home/PDF" "$work/cli"; do
    count=$(find "$d" -maxdepth 1 -name '*.pdf' | wc -l)
    [ "$count" = "$jobs" ] || { echo "$d holds $count of $jobs PDFs" >&2; exit 1; }
  done
  best_copy=$(keep_best "$best_copy" "$(elapsed "$t0" "$t1")")
  best_queue=$(keep_best "$best_queue" "$(elapsed "$t1" "$t2")")
  best_cli=$(keep_best "$best_cli" "$(elapsed "$t2" "$t3")")
  printf 'round %d: copying %.2f s, Velmora %.2f s, velmora-cli %.2f s\n' "$r" \
    "$(elapsed "$t0" "$t1")" "$(elapsed "$t1" "$t2")" "$(elapsed "$t2" "$t3")"
done

# The queue's PDFs are whole conversions: two pages each, as the jobs had.
for f in "$work/home/PDF"/*.pdf; do
  pdfinfo "$f" 2>/dev/null | grep -Eq '^Pages: +2$' || { echo "$f is not a 2-page PDF" >&2; exit 1; }
done
printf 'jobs: %d  rounds: %d (fastest counts)\n' "$jobs" "$rounds"
printf 'copying queue:     %8.2f s\n' "$best_copy"
printf 'Velmora queue:     %8.2f s   own cost %.2f s\n' "$best_queue" \
  "$(elapsed "$best_copy" "$best_queue")"
printf 'velmora-cli runs:  %8.2f s\n' "$best_cli"
printf 'ratio (Velmora - copying) / velmora-cli: %.3f (goal <= 1.2)\n' \
  "$(div "$(elapsed "$best_copy" "$best_queue")" "$best_cli")"
