#!/bin/sh
# Memory flat in the number of frames: peak resident memory of `tendral demo` on a 100 000-vertex
# arm at --jobs 1, for 10 frames and for 300 frames (each run RUNS times, the median), and their
# ratio. The outputs go to a temporary folder, removed after every run. Needs GNU time.
#   bench/memory_demo.sh [TENDRAL] [RUNS]
set -eu
tendral=${1:-build/bin/tendral}
runs=${2:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/tendral-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) processors"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

one_run() { # FRAMES -> peak resident memory in MB, then the wall time in s
    /usr/bin/time -f '%M %e' -o "$work/time" "$tendral" demo --out "$work/out" --vertices 100000 \
        --frames "0:$(($1 - 1))" --jobs 1 >/dev/null 2>&1
    rm -rf "$work/out"
    awk '{ printf "%.1f %.2f", $1 / 1024, $2 }' "$work/time"
}

median() { tr ' ' '\n' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

few="" many="" fewTime="" manyTime=""
i=0
while [ "$i" -lt "$runs" ]; do
    set -- $(one_run 10)
    few="$few $1" fewTime="$fewTime $2"
    set -- $(one_run 300)
    many="$many $1" manyTime="$manyTime $2"
    i=$((i + 1))
done
f=$(echo $few | median)
m=$(echo $many | median)
echo "10 frames: peak$few MB (median $f MB), wall median $(echo $fewTime | median) s"
echo "300 frames: peak$many MB (median $m MB), wall median $(echo $manyTime | median) s"
echo "ratio: $(awk "BEGIN { printf \"%.2f\", $m / $f }") (target 1.3 or less)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
