#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program started with a damaged clipboard list and a damaged IR pool: both notices
# are above the main window once it is up, stay there through the pedal's connect, the
# newest takes the keyboard (Escape reaches it), and the other one then comes to the
# front and closes with its "OK".
#   tools/app_startup_notices_test.sh <build dir>        (starts its own xvfb-run)
set -euo pipefail
BUILD=${1:?build dir}
source "$(dirname "$0")/app_session.sh"
session_on_own_screen QUORVEL_NOTICES_INNER "1600x1000x24 -noreset" "$@"
session_begin "$BUILD"
trap session_end EXIT
fail() {
    echo "FAIL: $*" >&2
    xwininfo -root -children >&2 || true
    [ -f "$SESSION_DIR/app.log" ] && tail -n 20 "$SESSION_DIR/app.log" >&2
    exit 1
}

documents="$HOME/Documents/KEST Quorvel"
mkdir -p "$documents/Clipboard" "$documents/ImpulseResponses"
head -c 300 /dev/urandom >"$documents/Clipboard/Clips.db"
head -c 300 /dev/urandom >"$documents/ImpulseResponses/IRPool.db"

# The program's viewable top-level windows named "KEST Quorvel", top first, one line
# each: "<id> <width> <x> <y> <height>".
program_windows() {
    local id rest
    xwininfo -root -children | awk '/"KEST Quorvel"/ { print $1 }' | while read -r id; do
        rest=$(xwininfo -id "$id" 2>/dev/null) || continue
        grep -q "Map State: IsViewable" <<<"$rest" || continue
        awk -v id="$id" '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
            /Width:/ { w = $NF } /Height:/ { h = $NF } END { print id, w, x, y, h }' <<<"$rest"
    done
}

# True when there are this many notices (windows narrower than the main window) and
# each lies above the main window.
notices_above_main() { # count
    program_windows | awk -v want="$1" '
        $2 >= 1140 { if (!main) main = NR; next }
        { notices++; if (!main) above++ }
        END { exit !(main && notices == want && above == want) }'
}

# Waits until the test holds; false after the limit in tenths of a second.
wait_for() { # tenths, command...
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

export QUORVEL_SIMULATED_PEDAL=guitar
session_start_server
session_start_app
session_wait_window 30 >/dev/null || fail "no window"
wait_for 300 notices_above_main 2 || fail "the two notices are not both above the main window"

# The connected pedal's model picture in the bar (hundreds of colours, where the bar has a
# few dozen without it), left of where the centred notices lie.
main=$(program_windows | awk '$2 >= 1140 { print; exit }')
read -r _ _ X Y _ <<<"$main"
probe=$SESSION_DIR/probe.png
connected() {
    import -window root "$probe"
    [ "$(convert "$probe" -crop "240x70+$((X + 40))+$((Y + 40))" +repage -format %k info:)" -gt 300 ]
}
wait_for 900 connected || fail "the pedal never connected"
notices_above_main 2 || fail "a notice went or fell under the main window at the connect"

# The newest notice has the keyboard: Escape closes it, and the other is then on top.
xdotool key Escape
wait_for 100 notices_above_main 1 || fail "Escape did not close the notice in front"

# "OK" of the one left, at the bottom middle of its content (the window's edge is one
# pixel; the button is 26 high, 16 above the bottom).
read -r _ w x y h <<<"$(program_windows | awk '$2 < 1140 { print; exit }')"
xdotool mousemove $((x + w / 2)) $((y + h - 1 - 29)) click 1
wait_for 100 notices_above_main 0 || fail "OK did not close the last notice"

session_quit_through_file_menu "$APP_PID"
session_stop_app || fail "the program was still running 20 s after Quit"
echo "start-up notices test passed"
