#!/bin/sh
# How long binding takes with each fit: `tendral skin RIG` with --fit none, body (the default) and
# mesh (the mesh and skeleton alone, as --skeleton binds), every output written, one worker
# process, pinned to one processor; the median of RUNS runs (default 5) a mode, and each mode's
# time against --fit none.
#
#   bench/fit_time.sh [RIG...]      from the top of a built tree (build/bin)
#
# Default rigs: libirrlicht-dev's ninja and, when bench/blind/run.sh has prepared it, the
# OpenClonk clonk (1 814 vertices) from $BLIND_WORK (default /tmp/tendral-blind).
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
tendral=${TENDRAL:-$top/build/bin/tendral}
runs=${RUNS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/tendral-fittime.XXXXXX")
trap 'rm -rf "$work"' EXIT

rigs="$*"
if [ -z "$rigs" ]; then
    ninja=/usr/share/doc/libirrlicht-dev/media/ninja.b3d.gz
    if [ -f "$ninja" ]; then
        gunzip -c "$ninja" >"$work/ninja.b3d"
        rigs="$work/ninja.b3d"
    fi
    clonk=${BLIND_WORK:-/tmp/tendral-blind}/clonk/rig.glb
    [ -f "$clonk" ] && rigs="$rigs $clonk"
fi
[ -n "$rigs" ] || { echo "no rig: install libirrlicht-dev or name one" >&2; exit 1; }

echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
cpu=$(($(nproc) - 1))

# The median wall time in seconds of one mode on one rig.
median() {
    for i in $(seq "$runs"); do
        start=$(date +%s.%N)
        taskset -c "$cpu" "$tendral" skin "$1" --fit "$2" --jobs 1 --out "$work/out" >/dev/null 2>&1
        end=$(date +%s.%N)
        echo "$end - $start" | bc
    done | sort -n | sed -n "$(((runs + 1) / 2))p"
}

echo "| rig | --fit none | --fit body | --fit mesh | body / none | mesh / none |"
echo "|---|---|---|---|---|---|"
for rig in $rigs; do
    none=$(median "$rig" none)
    body=$(median "$rig" body)
    mesh=$(median "$rig" mesh)
    printf "| %s | %.2f s | %.2f s | %.2f s | %.2f | %.2f |\n" "$(basename "$(dirname "$rig")")/$(basename "$rig")" \
        "$none" "$body" "$mesh" "$(echo "$body / $none" | bc -l)" "$(echo "$mesh / $none" | bc -l)"
done
