#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Screenshots of the program on a virtual screen, with the simulated pedal and the local
# content server, into <build dir>/screenshots/ (one PNG per view, named by step).
#   tools/screenshots.sh [build dir]            (default: build)
set -euo pipefail
BUILD=${1:-build}
if [ -z "${QUORVEL_SHOTS_INNER:-}" ]; then
    export QUORVEL_SHOTS_INNER=1
    exec xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" bash "$0" "$@"
fi
source "$(dirname "$0")/app_session.sh"
session_begin "$BUILD"
trap session_end EXIT
OUT=$SESSION_BUILD/screenshots
rm -rf "$OUT"
mkdir -p "$OUT"

shot() { # name
    sleep 0.5
    import -window root "$OUT/$1.png"
    echo "$OUT/$1.png"
}

export QUORVEL_SIMULATED_PEDAL=${QUORVEL_SIMULATED_PEDAL:-guitar}
session_start_server
session_start_app
window=$(session_wait_window 30) || { echo "no window" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"
shot 01-start

# Until the connected pedal's status replaces "No Device Found" / "Device Found, Loading...".
for _ in $(seq 90); do
    import -window root "$OUT/.probe.png"
    [ "$(count_colour "$OUT/.probe.png" "600x60+$((X + 400))+$((Y + HEIGHT / 2 + 10))" "#a6a6a6")" -le 50 ] && break
    sleep 1
done
rm -f "$OUT/.probe.png"
shot 02-connected

# The three menus, each opened from the menu bar and closed again with Escape.
menu_x=(20 62 110)
for i in 0 1 2; do
    xdotool mousemove $((X + menu_x[i])) $((Y + 10)) click 1
    shot "03-menu-$((i + 1))"
    xdotool key Escape
    sleep 0.3
done

xdotool mousemove $((X + 20)) $((Y + 10)) click 1
sleep 0.5
xdotool mousemove $((X + 40)) $((Y + 34)) click 1
for _ in $(seq 200); do
    pgrep -g "$APP_PID" >/dev/null 2>&1 || break
    sleep 0.1
done
