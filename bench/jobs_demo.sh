#!/bin/sh
# Frames on every core: `tendral demo` on a 100 000-vertex arm for 300 frames, with one process
# and with worker processes, each run RUNS times (alternating), and the median wall time of each
# with their ratio. The outputs go to a temporary folder, removed after every run.
#   bench/jobs_demo.sh [TENDRAL] [JOBS] [RUNS]
set -eu
tendral=${1:-build/bin/tendral}
jobs=${2:-8}
runs=${3:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/tendral-jobs-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) processors"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

one_run() { # JOBS -> seconds
    start=$(date +%s.%N)
    "$tendral" demo --out "$work/out" --vertices 100000 --frames 0:299 --jobs "$1" >/dev/null 2>&1
    end=$(date +%s.%N)
    rm -rf "$work/out"
    awk "BEGIN { printf \"%.2f\", $end - $start }"
}

median() { tr ' ' '\n' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

serial="" parallel=""
i=0
while [ "$i" -lt "$runs" ]; do
    serial="$serial $(one_run 1)"
    parallel="$parallel $(one_run "$jobs")"
    i=$((i + 1))
done
s=$(echo $serial | median)
p=$(echo $parallel | median)
echo "--jobs 1:$serial s (median $s s)"
echo "--jobs $jobs:$parallel s (median $p s)"
echo "ratio: $(awk "BEGIN { printf \"%.2f\", $s / $p }") (target 5 or more on 8 or more processors)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
