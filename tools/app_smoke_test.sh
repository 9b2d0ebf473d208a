#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program as a whole, on a virtual screen: a second start ends at once and leaves
# the first alone; with the simulated pedal and the local content server the window
# shows its menu bar and reaches the connected pedal; "File" > "Quit" ends it and
# nothing of it is left behind. Then once with each other simulated pedal kind (bass,
# emulator, older), each of which must connect.
#   tools/app_smoke_test.sh <build dir>        (starts its own xvfb-run)
set -euo pipefail
BUILD=${1:?build dir}
source "$(dirname "$0")/app_session.sh"
session_on_own_screen QUORVEL_SMOKE_INNER "1600x1000x24 -noreset" "$@"
session_begin "$BUILD"
trap session_end EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$SESSION_DIR/app.log" ] && tail -n 20 "$SESSION_DIR/app.log" >&2; exit 1; }

export QUORVEL_SIMULATED_PEDAL=guitar
session_start_server
session_start_app
window=$(session_wait_window) || fail "no window"
first=$APP_PID

# A second start for the same user ends by itself and changes nothing.
step "a second start to end by itself"
start=$(date +%s%N)
"$SESSION_APP" >/dev/null 2>&1 || fail "second start did not end cleanly"
echo "the second start ended after $((($(date +%s%N) - start) / 1000000)) ms"
kill -0 "$first" 2>/dev/null || fail "the first instance ended"
[ "$(xdotool search --name '^KEST Quorvel$' | wc -l)" -eq 1 ] || fail "a second window appeared"

# The window can still be replaced while the program settles: ask again by name until
# its geometry answers.
window_geometry_of() { # window id; sets geometry
    step "the geometry of the program's window"
    geometry=""
    until geometry=$(xdotool getwindowgeometry --shell "$1" 2>/dev/null); do
        sleep 0.5
        set -- "$(xdotool search --name '^KEST Quorvel$' | head -n 1)"
        seen "window '$1'"
    done
}
window_geometry_of "$window"
eval "$geometry"
[ -n "${WIDTH:-}" ] || fail "no window geometry"
[ "$WIDTH" -ge 1140 ] && [ "$HEIGHT" -ge 640 ] || fail "window ${WIDTH}x${HEIGHT}"
shot=$SESSION_DIR/shot.png
# Waits until the pedal is connected: the connected model's picture shows in the bar
# (hundreds of colours where the bar's background has a few dozen) while no device status
# (grey headline text in the content) is painted, or the status was painted and then
# stayed away for two looks. A status that stays ("No Device Found", "Error") never passes.
wait_connected() { # what
    local headline="600x60+$((X + 400))+$((Y + HEIGHT / 2 + 10))"
    local picture="240x70+$((X + 40))+$((Y + 40))"
    local seen_status=0 clear=0 grey
    step "$1: the pedal to connect"
    while :; do
        import -window root "$shot"
        grey=$(count_colour "$shot" "$headline" "#a6a6a6")
        seen "$grey status pixels (a status seen: $seen_status)"
        if [ "$grey" -gt 50 ]; then
            seen_status=1
            clear=0
        elif [ "$(convert "$shot" -crop "$picture" +repage -format %k info:)" -gt 300 ]; then
            return 0
        elif [ "$seen_status" -eq 1 ]; then
            clear=$((clear + 1))
            [ "$clear" -ge 2 ] && return 0
        fi
        sleep 1
    done
}
wait_connected guitar

# Menu bar: the three names drawn in light text on the bar across the window top.
bar="300x20+$X+$Y"
[ "$(convert "$shot" -crop "$bar" +repage -format %k info:)" -gt 8 ] || fail "no menu bar texts"
# Whole screen: the window's many colours against the empty screen's one.
[ "$(convert "$shot" -format %k info:)" -gt 20 ] || fail "screen nearly empty"
# No spinner left: its grey arc would sit left of the headline.
[ "$(count_colour "$shot" "100x100+$((X + 140))+$((Y + HEIGHT / 2 - 50))" "#808080")" -lt 20 ] ||
    fail "the loading indicator is still shown"

# Quit through the File menu.
session_quit_through_file_menu "$first"
session_stop_app || fail "the program was still running after Quit"

for kind in bass emulator older; do
    export QUORVEL_SIMULATED_PEDAL=$kind
    session_start_app
    window=$(session_wait_window) || fail "$kind: no window"
    window_geometry_of "$window"
    eval "$geometry"
    wait_connected "$kind"
    session_quit_through_file_menu "$APP_PID"
    session_stop_app || fail "$kind: the program was still running after Quit"
done
echo "app smoke test passed"
