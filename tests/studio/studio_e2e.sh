#!/bin/bash
# tendral studio in a real window: the demo scene, the skin's panel at the Bone level, a bone
# picked in the viewport and its falloff typed and applied, the influence viewer opened with V
# and closed with a click outside, Visualize One with its legend, the scene saved and read
# back with 'tendral info'. The studio writes what it shows (windows, nodes, rollups, prompt)
# to a file; the clicks go where that file says the controls are.
set -u
TENDRAL=$1
WORK=$2
rm -rf "$WORK" && mkdir -p "$WORK"
LOG=$WORK/studio.log
SHOWN=$WORK/windows.txt

skip() { echo "studio_e2e: skipped: $*"; exit 77; }
fail() {
    echo "studio_e2e: FAILED: $*"
    echo "--- what the studio showed last:"; cat "$SHOWN" 2>/dev/null | grep -v '^window Static -1' | head -80
    echo "--- its log:"; tail -20 "$LOG"
    exit 1
}

for tool in Xvfb xdotool import convert; do
    command -v $tool >/dev/null || skip "$tool is not installed"
done

# A display of our own.
DISPLAY_NUM=""
for n in $(seq 140 199); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb :$n -screen 0 1400x900x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 50); do
        [ -e /tmp/.X11-unix/X$n ] && break
        kill -0 $XVFB_PID 2>/dev/null || break
        sleep 0.1
    done
    if [ -e /tmp/.X11-unix/X$n ]; then DISPLAY_NUM=$n; break; fi
    kill $XVFB_PID 2>/dev/null; wait $XVFB_PID 2>/dev/null
done
[ -n "$DISPLAY_NUM" ] || skip "Xvfb cannot start here"
export DISPLAY=:$DISPLAY_NUM
STUDIO_PID=""
cleanup() {
    [ -n "$STUDIO_PID" ] && kill $STUDIO_PID 2>/dev/null
    kill $XVFB_PID 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT

# Under LeakSanitizer the window system's own allocations are not the studio's leaks. What is
# left at exit in libraries already unloaded cannot be told apart, so the studio process runs
# without the leak check (AddressSanitizer's other checks stay on); the host's windows, text and
# input are leak-checked by the hostui tests.
SUPP="$(cd "$(dirname "$0")" && pwd)/lsan.supp"
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
LSAN_OPTIONS="suppressions=$SUPP${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
TENDRAL_STUDIO_WINDOWS=$SHOWN TENDRAL_STUDIO_LOG=1 "$TENDRAL" studio --demo --size 1280x800 \
    >"$LOG" 2>&1 &
STUDIO_PID=$!

# Waits until the file of what is shown has a line matching the pattern.
wait_for() {
    for _ in $(seq 1 150); do
        grep -qE "$1" "$SHOWN" 2>/dev/null && return 0
        kill -0 $STUDIO_PID 2>/dev/null || fail "the studio ended while waiting for: $1"
        sleep 0.1
    done
    fail "nothing on the screen matches: $1"
}
wait_gone() {
    for _ in $(seq 1 150); do
        grep -qE "$1" "$SHOWN" 2>/dev/null || return 0
        sleep 0.1
    done
    fail "still on the screen: $1"
}
# The centre of the first shown line matching the pattern (fields 4..7 of a window line).
centre() {
    grep -E "$1" "$SHOWN" | head -1 | awk -v a="$2" '{ print int(($(a)+$(a+2))/2), int(($(a+1)+$(a+3))/2) }'
}
WID=""
click_at() { # x y [button] [modifier key]
    if [ -n "${4:-}" ]; then xdotool keydown $4; sleep 0.1; fi
    xdotool mousemove --window $WID $1 $2; sleep 0.15
    xdotool mousemove --window $WID $(( $1 + 1 )) $2; sleep 0.15
    xdotool click ${3:-1}; sleep 0.3
    if [ -n "${4:-}" ]; then xdotool keyup $4; fi
}
click_window() { # pattern of a window line
    wait_for "$1"
    read -r x y < <(centre "$1" 4)
    click_at $x $y
}
shot() { import -window $WID "$WORK/$1.png" || fail "no screenshot"; }
# Distinct colours of a region of a screenshot.
colours() { convert "$WORK/$1.png" -crop "$2" +repage -format %k info:; }
pixel() { convert "$WORK/$1.png" -format "%[pixel:p{$2,$3}]" info:; }

wait_for '^node Arm '
for _ in $(seq 1 100); do
    WID=$(xdotool search --name "Tendral studio" 2>/dev/null | head -1)
    [ -n "$WID" ] && break
    sleep 0.1
done
[ -n "$WID" ] || fail "no studio window"
sleep 0.5

# The viewport shows the mesh: the arm's centre is not the background.
read -r ax ay < <(grep '^node Arm ' "$SHOWN" | awk '{ print $3, $4 }')
shot start
[ "$(pixel start $ax $ay)" != "srgb(122,122,122)" ] || fail "the viewport does not show the arm at $ax,$ay"

# Select the arm, open Modify: the skin's rollups.
click_at $ax $ay
click_window '^window Button 200 '
wait_for '^rollup 1 .* Tendral 2$'
wait_for '^window CustButton 1019 .* Bone$'
# The Bone level brings the "Bones" rollup (and its pick mode).
click_window '^window CustButton 1019 '
wait_for '^rollup 1 .* Bones$'
# Its title bar closes and opens it.
read -r tx ty < <(grep -E '^rollup 1 .* Bones$' "$SHOWN" | awk '{ print int(($3+$5)/2), int(($4+$6)/2) }')
click_at $tx $ty
wait_for '^rollup 0 .* Bones$'
click_at $tx $ty
wait_for '^rollup 1 .* Bones$'
shot bones
region=$(grep -E '^rollup 1 .* Bones$' "$SHOWN" | awk '{ print $5-$3 "x" $6-$4 "+" $3 "+" $4 }')
[ "$(colours bones "$region")" -ge 3 ] || fail "the Bones rollup's caption is not drawn"

# Pick the forearm with the pick mode; the rollup names it.
read -r fx fy < <(grep '^node Forearm ' "$SHOWN" | awk '{ print $3, $4 }')
click_at $fx $fy
wait_for '^window Button 1080 .* Forearm$'
# Type a falloff and apply it.
click_window '^window CustEdit 1044 '
xdotool key --window $WID ctrl+a 2>/dev/null
xdotool type --window $WID --delay 40 "35"
sleep 0.3
click_window '^window CustButton 1078 '
# Another bone, then the forearm again: the panel shows the forearm's new falloff.
read -r ux uy < <(grep '^node UpperArm ' "$SHOWN" | awk '{ print $3, $4 }')
click_at $ux $uy
wait_for '^window Button 1080 .* UpperArm$'
click_at $fx $fy
wait_for '^window Button 1080 .* Forearm$'
wait_for '^window CustEdit 1044 .* 35\.0+$'

# V opens the influence viewer over the viewport; a click outside closes it.
click_window '^window CustButton 1078 '
xdotool key --window $WID v
wait_for '^window #32770 .* 7032 '
shot viewer
read -r px py < <(centre '^window StudioStackList ' 4)
click_at $px $py
wait_gone '^window #32770 .* 7032 '

# Visualize One from the bone menu (Shift and a click on the bone): the image with its legend.
click_at $fx $fy 1 shift
wait_for '^window HostPopupMenu '
read -r mx my < <(grep '^window HostPopupMenu ' "$SHOWN" | head -1 | awk '{ print $4 + 30, $5 + 5 + 2 * 20 + 10 }')
click_at $mx $my
wait_for '^window #32770 .* 7032 '
sleep 1
shot legend
read -r vl vb < <(grep -E '^window #32770 .* 7032 ' "$SHOWN" | awk '{ print $4 + 1, $7 - 1 }')
legend="48x40+$vl+$(( vb - 44 ))"
[ "$(colours legend "$legend")" -ge 8 ] || fail "the viewer shows no legend"
xdotool key --window $WID Escape
wait_gone '^window #32770 .* 7032 '

# Save the scene through File, Save As and the file dialog; 'tendral info' reads it.
read -r bx by < <(grep '^menubar 0 ' "$SHOWN" | awk '{ print int(($3+$5)/2), int(($4+$6)/2) }')
click_at $bx $by
wait_for '^window HostPopupMenu '
read -r mx my < <(grep '^window HostPopupMenu ' "$SHOWN" | head -1 | awk '{ print $4 + 30, $5 + 5 + 4 * 20 + 10 }')
click_at $mx $my
wait_for '^window Edit 102 '
xdotool type --window $WID --delay 20 "$WORK/arm.tdscene"
xdotool key --window $WID Return
for _ in $(seq 1 100); do [ -s "$WORK/arm.tdscene" ] && break; sleep 0.1; done
[ -s "$WORK/arm.tdscene" ] || fail "the scene was not saved"
"$TENDRAL" info "$WORK/arm.tdscene" >"$WORK/info.txt" 2>&1 || fail "tendral info refuses the saved scene: $(cat "$WORK/info.txt")"
for name in Arm UpperArm Forearm Hand; do
    grep -q "$name" "$WORK/info.txt" || fail "the saved scene lacks $name: $(cat "$WORK/info.txt")"
done

# File, Exit ends the studio.
click_at $bx $by
wait_for '^window HostPopupMenu '
read -r mx my < <(grep '^window HostPopupMenu ' "$SHOWN" | head -1 | awk '{ print $4 + 30, $5 + 5 + 5 * 20 + 8 + 10 }')
click_at $mx $my
for _ in $(seq 1 100); do kill -0 $STUDIO_PID 2>/dev/null || break; sleep 0.1; done
kill -0 $STUDIO_PID 2>/dev/null && fail "File, Exit did not end the studio"
wait $STUDIO_PID
status=$?
STUDIO_PID=""
[ $status -eq 0 ] || fail "the studio ended with $status"
echo "studio_e2e: passed"
