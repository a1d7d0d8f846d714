#!/usr/bin/env bash
# What encryption costs a run, in one run over the same files: velmora-cli
# with RC4 40, RC4 128 and AES-256 against the plain conversion, for the
# resident engine with one job and with one job per core (4x the files), and
# for the process engine with one job per core. Medians of five rounds
# (VELMORA_BENCH_ROUNDS), the configurations interleaved within each round.
# Goal: at most 1.10 for every key length.
# Usage: bench/crypt-ratio.sh [build folder] [files]   (defaults: build, 120)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build}
files=${2:-120}
cli=$build/bin/velmora-cli
cores=$(nproc)
[ -x "$cli" ] || { echo "no $cli; build first" >&2; exit 2; }
. "$top/bench/docs.sh"

# Outside TMPDIR and /tmp: the resident worker must write with its permits.
work=$(mktemp -d "$build/crypt-ratio.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ps" "$work/ps4" "$work/out"
make_docs "$work/ps" "$files"
for c in 1 2 3 4; do
  for f in "$work"/ps/*.ps; do cp "$f" "$work/ps4/c$c-${f##*/}"; done
done
export VELMORA_BENCH_PASSWORD=Geheim-42

# run KEY ENGINE JOBS SOURCE: one conversion, its time on standard output.
run() {
  local key=$1 engine=$2 jobs=$3 src=$4 t0 t1
  local secret=()
  [ "$key" = plain ] || secret=(--password-env VELMORA_BENCH_PASSWORD -k "$key")
  rm -rf "$work/out"; mkdir "$work/out"
  t0=$(now)
  "$cli" -g /usr -s "$src" -d "$work/out" -j "$jobs" --engine "$engine" "${secret[@]}" >/dev/null
  t1=$(now)
  local want; want=$(ls "$src" | wc -l)
  [ "$(ls "$work/out" | wc -l)" = "$want" ] || { echo "PDFs missing: $key $engine $jobs" >&2; exit 1; }
  elapsed "$t0" "$t1"
}

rounds=${VELMORA_BENCH_ROUNDS:-5}
cases=("resident 1 $work/ps" "resident $cores $work/ps4" "process $cores $work/ps4")
keys=(plain 40 128 256)
declare -A times
for r in $(seq 1 "$rounds"); do
  for c in "${!cases[@]}"; do
    read -r engine jobs src <<<"${cases[$c]}"
    for key in "${keys[@]}"; do
      times[$c,$key]+=" $(run "$key" "$engine" "$jobs" "$src")"
    done
  done
done

echo "cores: $cores, files: $files (4x for one job per core), medians of $rounds rounds"
for c in "${!cases[@]}"; do
  read -r engine jobs src <<<"${cases[$c]}"
  plain=$(echo "${times[$c,plain]}" | median)
  line="$engine --jobs $jobs: plain ${plain} s"
  for key in 40 128 256; do
    t=$(echo "${times[$c,$key]}" | median)
    line+=", $key bit $(div "$t" "$plain")"
  done
  echo "$line  (goal <= 1.10)"
done
