#!/bin/sh
# Blind binding measured on the Debian rigs: each rig's bare mesh (its bind-pose shape, no weights)
# bound with `tendral skin BARE --skeleton RIG`, the rig itself with `--fit none`, the default
# `--fit body` and (when `tendral skin --help` lists it) `--fit mesh`, and with --blender
# Blender's automatic (bone-heat) weights on the same bare mesh; every frame written is compared
# with the rig's own skinning at the same time (bench/blind/blindref).
#
#   bench/blind/run.sh [--blender] [RIG...]      from the top of a built tree (build/bin)
#
# RIG is a name below (all of them by default). One markdown table row a rig and mode: the
# distance of each vertex from the rig's own skinning as a percentage of its frame's
# bounding-box diagonal, every frame pooled (median, 95th percentile, max), the frames and
# vertices compared, the wall time of the run, and the fitting stage alone (from the progress
# line after "generating boxes" to the one that binds). Rigs, bare meshes and runs are kept in
# $BLIND_WORK (default /tmp/tendral-blind); TENDRAL, BLINDREF and JOBS (worker processes of each
# run, default 3) may be set. Every rig has at most a few hundred frames: all are compared.
#
# Packages: minetest-data, minetest-mod-maidroid, minetest-mod-3d-armor, libirrlicht-dev,
# openclonk-data (its groups are unpacked with the c4group tool of the openclonk package, fetched
# with apt-get download when it is not installed), qt3d5-examples; for --blender: blender,
# python3-numpy. A rig whose package is missing is skipped with a line saying so.
set -eu

top=$(cd "$(dirname "$0")/../.." && pwd)
tendral=${TENDRAL:-$top/build/bin/tendral}
blindref=${BLINDREF:-$top/build/bin/blindref}
work=${BLIND_WORK:-/tmp/tendral-blind}
jobs=${JOBS:-3}
blender=no
if [ "${1:-}" = "--blender" ]; then
    blender=yes
    shift
fi
all="minetest maidroid 3d_armor ninja clonk puka wipf piranha chippie shark squid fish
     riggedfigure riggedsimple"
rigs=${*:-$all}
mkdir -p "$work"

minetest=/usr/share/games/minetest
qt3d=/usr/lib/x86_64-linux-gnu/qt5/examples/qt3d/exampleresources/assets/gltf/2.0
clonk=$work/openclonk/Objects.ocd

note() { echo "$*" >&2; }

# Unpacks openclonk-data's objects once.
openclonk() {
    [ -d "$clonk" ] && return 0
    [ -f /usr/share/games/openclonk/Objects.ocd ] || return 1
    c4group=$(command -v c4group || true)
    if [ -z "$c4group" ]; then
        (cd "$work" && apt-get download openclonk >/dev/null 2>&1) || return 1
        dpkg -x "$work"/openclonk_*.deb "$work/openclonk-deb"
        c4group=$work/openclonk-deb/usr/bin/c4group
    fi
    mkdir -p "$work/openclonk"
    cp /usr/share/games/openclonk/Objects.ocd "$work/openclonk/"
    (cd "$work/openclonk" && "$c4group" Objects.ocd -x >/dev/null 2>&1)
}

# Sets src (the asset as packaged), rig (the file every run reads) and anim (the animation of
# src that rig plays; empty when rig is src or plays its first). Ogre meshes are converted to a
# glb with one whole-body animation: `tendral` plays the first, which for these is often a part
# of the body only. RiggedFigure keeps each joint's motion in an animation of its own: its glb
# plays them all together (so does RiggedSimple's).
locate() {
    anim=
    case $1 in
    minetest) src=$minetest/games/minetest_game/mods/player_api/models/character.b3d ;;
    maidroid) src=$minetest/mods/maidroid/maidroid/models/maidroid.b3d ;;
    3d_armor) src=$minetest/mods/3d_armor/3d_armor/models/3d_armor_character.b3d ;;
    ninja)
        src=$work/ninja.b3d
        [ -f "$src" ] || { gzip -dc /usr/share/doc/libirrlicht-dev/media/ninja.b3d.gz >"$src.tmp" &&
            mv "$src.tmp" "$src"; } || return 1 ;;
    clonk) src=$clonk/Clonk.ocd/Graphics.mesh anim=Walk ;;
    puka) src=$clonk/Animals.ocd/Puka.ocd/Graphics.mesh anim=Walk ;;
    wipf) src=$clonk/Animals.ocd/Wipf.ocd/Graphics.mesh anim=Hop ;;
    piranha) src=$clonk/Animals.ocd/Piranha.ocd/Graphics.mesh anim=Swim ;;
    chippie) src=$clonk/Animals.ocd/Chippie.ocd/Graphics.mesh anim=Move ;;
    shark) src=$clonk/Animals.ocd/Shark.ocd/Graphics.mesh anim=Swim ;;
    squid) src=$clonk/Animals.ocd/Squid.ocd/Graphics.mesh anim=Swim ;;
    fish) src=$clonk/Animals.ocd/Fish.ocd/Graphics.mesh anim=Swim ;;
    riggedfigure) src=$qt3d/RiggedFigure/RiggedFigure.gltf anim=all ;;
    riggedsimple) src=$qt3d/RiggedSimple/RiggedSimple.gltf anim=all ;;
    *) src=$1 ;;
    esac
    case $src in "$clonk"/*) openclonk || return 1 ;; esac
    [ -f "$src" ] || return 1
    rig=$src
    if [ -n "$anim" ]; then
        rig=$work/$1/rig.glb
        mkdir -p "$work/$1"
        "$blindref" convert "$src" "$rig" "$anim"
    fi
}

# Seconds since the epoch, with fractions.
now() { date +%s.%N; }

# Runs tendral with ARGS into DIR; sets secs (wall time) and fit (the fitting stage).
timed() {
    dir=$1
    shift
    rm -rf "$dir"
    log=$dir.log
    start=$(now)
    # A failed run leaves no report.txt; its last line says why.
    "$tendral" skin "$@" --out "$dir" --frames-format obj --jobs "$jobs" 2>&1 >/dev/null |
        while IFS= read -r line; do echo "$(now) $line"; done >"$log"
    end=$(now)
    if [ ! -f "$dir/report.txt" ]; then
        note "$(tail -n 1 "$log" | cut -d' ' -f2-)"
        return 1
    fi
    secs=$(awk "BEGIN { printf \"%.2f\", $end - $start }")
    fit=$(awk '/generating boxes/ { after = 1; next }
               after == 1 { from = $1; after = 2 }
               /applying "Tendral 2 WSM"/ && from { printf "%.2f", $1 - from; exit }' "$log")
}

row() { # RIG MODE DIR
    figures=$("$blindref" compare "$rig" "$3") || return 0
    echo "$figures" | awk -v rig="$1" -v mode="$2" -v secs="${secs:--}" -v fit="${fit:--}" \
        '{ printf "| %s | %s | %s / %s / %s | %d | %d | %s | %s |\n", rig, mode, $1, $2, $3, $4, $5, secs, fit }'
}

has_mesh_fit() { "$tendral" skin --help 2>&1 | grep -Eq -- '--fit [a-z|]*mesh'; }

echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| Rig | Mode | median / p95 / max % | frames | vertices | bind s | fit s |"
echo "|---|---|---|---|---|---|---|"
for name in $rigs; do
    if ! locate "$name"; then
        note "$name: not found (is its package installed?), skipped"
        continue
    fi
    out=$work/$name
    mkdir -p "$out"
    bare=$out/bare.glb
    "$blindref" bare "$rig" "$bare" >"$out/bare.txt"
    # What the packaged file says of itself: its maker, and its rest pose against its bind pose.
    "$blindref" bare "$src" "$out/bare-src.glb" | sed -n 's/^\(rest\|generator\)/'"$name"': \1/p' >&2
    if timed "$out/blind" "$bare" --skeleton "$rig"; then row "$name" "blind --skeleton" "$out/blind"; fi
    if timed "$out/none" "$rig" --fit none; then row "$name" "--fit none" "$out/none"; fi
    if timed "$out/body" "$rig"; then row "$name" "--fit body" "$out/body"; fi
    if has_mesh_fit && timed "$out/mesh" "$rig" --fit mesh; then
        row "$name" "--fit mesh" "$out/mesh"
    fi
    # The frames every run wrote, as FROM:TO for the reference and Blender.
    range=$(ls "$out/none" | sed -n 's/^frame_0*\([0-9][0-9]*\)\.obj$/\1/p' | sort -n |
        awk 'NR == 1 { a = $1 } { b = $1 } END { print a ":" b }')
    if [ -n "$anim" ] && [ "$anim" != all ] && [ "$range" != : ]; then
        # The converted rig must skin as the packaged one does.
        rm -rf "$out/converted" && mkdir -p "$out/converted"
        "$blindref" frames "$rig" "$out/converted" "$range"
        note "$name: $rig against $src ($anim): $("$blindref" compare "$src" "$out/converted" "$anim")"
    fi
    if [ "$blender" = yes ] && [ "$range" != : ]; then
        glb=$rig
        case $rig in *.gltf | *.glb) ;; *)
            glb=$out/rig.glb
            "$blindref" convert "$rig" "$glb" ;;
        esac
        secs='' fit=''
        rm -rf "$out/blender-own"
        blender -b -P "$top/bench/blind/blender_weights.py" -- "$glb" "$bare" "$out/blender-own" \
            "$range" --own >"$out/blender-own.log" 2>&1 &&
            row "$name" "Blender playing the rig's own weights (check)" "$out/blender-own"
        rm -rf "$out/blender"
        start=$(now)
        if blender -b -P "$top/bench/blind/blender_weights.py" -- "$glb" "$bare" "$out/blender" \
            "$range" >"$out/blender.log" 2>&1; then
            secs=$(awk "BEGIN { printf \"%.2f\", $(now) - $start }")
            row "$name" "Blender automatic weights" "$out/blender"
            grep -h 'blender_weights:\|Bone Heat' "$out/blender.log" | sed "s/^/$name: /" >&2
        else
            note "$name: Blender failed: $(grep -v '^$' "$out/blender.log" | tail -n 1)"
        fi
    fi
done
