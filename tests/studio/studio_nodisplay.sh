#!/bin/bash
# Without a display the studio says so in one line and ends with 1.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$1" studio --demo 2>&1)
status=$?
lines=$(printf '%s\n' "$out" | grep -c .)
if [ $status -ne 1 ] || [ "$lines" -ne 1 ] || ! printf '%s' "$out" | grep -q 'no display'; then
    echo "studio_nodisplay: FAILED: exit $status, said: $out"
    exit 1
fi
echo "studio_nodisplay: passed: $out"
