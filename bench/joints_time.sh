#!/bin/sh
# How binding grows with the joints: `tendral skin` (--fit none, frames 0 and 1, one process) on
# rigs from bench/many_joints.py of 1 000 and 10 000 joints, flat (every joint under one root)
# and as one chain, each with a mesh that grows with the joints (4 vertices a joint) and with
# one of 4 000 vertices (on 1 000 of the joints); the wall time and peak memory of each, and
# each rig's 10 000-joint time against its 1 000-joint one (the goal: at most 10).
#
#   bench/joints_time.sh [SMALL] [LARGE]    from the top of a built tree (build/bin)
#
# The 10 000-joint flat rig with a growing mesh peaks at about 6.5 GB: the skin's weights are a
# table of every vertex by every bone, and its states a byte each, which the scene and skin.tnd
# hold. TENDRAL names another build.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
tendral=${TENDRAL:-$top/build/bin/tendral}
small=${1:-1000}
large=${2:-10000}
work=$(mktemp -d "${TMPDIR:-/tmp}/tendral-joints.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) processors"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# Seconds and peak kilobytes of one run.
one_run() {
    /usr/bin/time -f "%e %M" -o "$work/time" "$tendral" skin "$1" --out "$work/out" --force \
        --fit none --frames 0:1 --jobs 1 >/dev/null 2>"$work/err" ||
        { cat "$work/err" >&2; exit 1; }
    rm -rf "$work/out"
    cat "$work/time"
}

echo "| rig | $small joints | $large joints | ratio |"
echo "|---|---|---|---|"
for kind in flat chain; do
    for mesh in grows fixed; do
        parts=""
        [ "$mesh" = fixed ] && parts=$small
        python3 "$top/bench/many_joints.py" "$kind" "$small" "$work/small.glb" $parts
        python3 "$top/bench/many_joints.py" "$kind" "$large" "$work/large.glb" $parts
        set -- $(one_run "$work/small.glb")
        s=$1 sm=$2
        set -- $(one_run "$work/large.glb")
        l=$1 lm=$2
        printf "| %s, mesh %s | %.2f s, %d MB | %.2f s, %d MB | %.1f |\n" "$kind" \
            "$([ "$mesh" = fixed ] && echo "of $((4 * small)) vertices" || echo "4 vertices a joint")" \
            "$s" $((sm / 1024)) "$l" $((lm / 1024)) "$(echo "$l / $s" | bc -l)"
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
