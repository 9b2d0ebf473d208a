#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program started with a home that raises its start-up notices together (a damaged
# clipboard list beside two clips it does not list, a patch pool whose list names two
# files that are gone, a damaged IR pool): with the simulated pedal and the local content
# server; then with the firmware updater opening while they wait; then with neither pedal
# nor server, so that "No Connection" opens too. At every step one
# notice stands on the screen, whole, above the main window and with the keyboard; a click
# on the blocked main window changes nothing; a click on the notice's own "OK" closes it
# and the next one takes its place, until all are read.
#   tools/app_startup_notices_test.sh <build dir> [--window-manager] [--shots <folder>]
# (starts its own xvfb-run; with --window-manager the screen has openbox, as a desktop has
# a window manager; --shots keeps a screenshot of every step)
set -euo pipefail
BUILD=${1:?build dir}
source "$(dirname "$0")/app_session.sh"
session_on_own_screen QUORVEL_NOTICES_INNER "1600x1000x24 -noreset" "$@"
shift
WINDOW_MANAGER=""
SHOTS=${QUORVEL_NOTICES_SHOTS:-}
while [ $# -gt 0 ]; do
    case $1 in
    --window-manager) WINDOW_MANAGER=openbox ;;
    --shots)
        SHOTS=$2
        shift
        ;;
    *)
        echo "unknown argument: $1" >&2
        exit 2
        ;;
    esac
    shift
done
session_begin "$BUILD"
WM_PID=""
finish() {
    session_end
    if [ -n "$WM_PID" ]; then
        kill "$WM_PID" 2>/dev/null || true
        wait "$WM_PID" 2>/dev/null || true
    fi
}
trap finish EXIT
fail() {
    echo "FAIL ($RUN): $*" >&2
    { declare -F shot >/dev/null && shot failure; } || true
    xwininfo -root -tree >&2 || true
    [ -f "$SESSION_DIR/app.log" ] && tail -n 20 "$SESSION_DIR/app.log" >&2
    exit 1
}
RUN=setup

if [ -n "$WINDOW_MANAGER" ]; then
    command -v openbox >/dev/null || fail "openbox is not installed (tools/dev.sh test installs it)"
    openbox --sm-disable >"$SESSION_DIR/wm.log" 2>&1 &
    WM_PID=$!
    step "openbox to start"
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do sleep 0.1; done
fi

documents="$HOME/Documents/KEST Quorvel"

# The home that raises the notices: random bytes for the clipboard list and the IR pool,
# two clip files beside the clipboard list, and a patch pool list naming two patch files
# that are not in its folder.
seed_home() {
    rm -rf "$documents"
    mkdir -p "$documents/Clipboard" "$documents/ImpulseResponses" "$documents/Patches"
    head -c 300 /dev/urandom >"$documents/Clipboard/Clips.db"
    head -c 300 /dev/urandom >"$documents/ImpulseResponses/IRPool.db"
    PYTHONPATH="$SESSION_ROOT/tools" python3 - "$documents" <<'PY'
import os, sys
from clip_file import clip
from value_tree_stream import node, number, text
documents = sys.argv[1]

for filename, data in [("Clip 1_1700000000001.kpcd", clip("Crunch", [0x01000010, 0x02000020])),
                       ("Clip 2_1700000000002.kpcd", clip("Ambient", [0x05000040]))]:
    with open(os.path.join(documents, "Clipboard", filename), "wb") as f:
        f.write(data)

patches = [node("Patch", [("name", text(n)), ("filename", text(n + ".kptc"))]) for n in ("Gone One", "Gone Two")]
group = node("PatchGroup", [("name", text("Tones"))], patches)
with open(os.path.join(documents, "Patches", "PatchPool.db"), "wb") as f:
    f.write(node("PoolRoot", [("name", text("root")), ("GroupCount", number(1))], [group]))
PY
}

# The program's viewable windows, top first, one line each:
# "<id> <width> <x> <y> <height> <title>". Under a window manager the screen's own
# children are frames; each program window is placed where its frame is in the stack.
program_windows() {
    local id rest
    xwininfo -root -tree | awk '
        /^     0x/ { top++ }
        /^ +0x[0-9a-f]+ "/ {
            title = $0
            sub(/^[^"]*"/, "", title)
            sub(/".*$/, "", title)
            if (title == "KEST Quorvel" || title == "No Connection" || title == "Firmware Updater" || title == "Error")
                print top, $1, title
        }' | sort -n -s -k1,1 | while read -r _ id title; do
        rest=$(xwininfo -id "$id" 2>/dev/null) || continue
        grep -q "Map State: IsViewable" <<<"$rest" || continue
        awk -v id="$id" -v title="$title" '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
            /Width:/ { w = $NF } /Height:/ { h = $NF } END { print id, w, x, y, h, title }' <<<"$rest"
    done
}

# True when exactly one notice (a window narrower than the main window) is on the screen,
# above the main window, inside the screen, and the keyboard's focus is in it; sets NOTICE
# to its line of program_windows.
one_notice_in_front() {
    local windows focus
    windows=$(program_windows)
    NOTICE=$(awk '$2 < 1140' <<<"$windows")
    [ -n "$NOTICE" ] && [ "$(wc -l <<<"$NOTICE")" -eq 1 ] || return 1
    awk '$2 >= 1140 { exit } $2 < 1140 { found = 1 } END { exit !found }' <<<"$windows" || return 1
    local _ w x y h
    read -r _ w x y h _ <<<"$NOTICE"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1600 ] && [ $((y + h)) -le 1000 ] || return 1
    focus=$(xdotool getwindowfocus -f 2>/dev/null) || return 1
    [ "$((focus))" -eq "$(($(awk '{ print $1 }' <<<"$NOTICE")))" ]
}

no_notice() {
    [ -z "$(program_windows | awk '$2 < 1140')" ]
}

gone() { # window id
    ! xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable"
}

# Waits until the test holds, noting what the screen shows meanwhile; the test's time-out
# is the only bound.
wait_for() { # what, command...
    step "$RUN: $1"
    shift
    until "$@"; do
        seen "$(program_windows | tr '\n' ';') focus $(xdotool getwindowfocus -f 2>/dev/null || echo none)"
        sleep 0.1
    done
}

# True for the notice's window at its final place with its "OK" drawn: its geometry the
# same at two looks a moment apart and light text in the button's area. A click before
# that can land where the button is not yet.
notice_ready() { # line of program_windows
    local id w x y h probe=$SESSION_DIR/.notice-probe.png
    read -r id w x y h _ <<<"$1"
    sleep 0.2
    [ "$(program_windows | awk -v id="$id" '$1 == id')" = "$1" ] || return 1
    import -window root -crop "44x26+$((x + w / 2 - 22))+$((y + h - 1 - 42))" "$probe" 2>/dev/null || return 1
    [ "$(convert "$probe" -fx 'luminance > 0.6 ? 1 : 0' -format '%[fx:round(mean*w*h)]' info:)" -gt 5 ]
}
notice_in_front_and_ready() { one_notice_in_front && notice_ready "$NOTICE"; }

shot() { # name
    [ -n "$SHOTS" ] || return 0
    mkdir -p "$SHOTS"
    import -window root "$SHOTS/$RUN-$1.png"
}

# Whether a further notice comes within 3 s of the last (what the pedal's restart after
# a firmware update may tell): a look for something that may not come, so bounded.
further_notice() {
    local _
    for _ in $(seq 30); do
        one_notice_in_front && return 0
        sleep 0.1
    done
    return 1
}

# Reads and closes every notice, one after the other, as a user does; the titles expected,
# in any order, are the arguments. With --and-more, notices titled "KEST Quorvel" may
# follow them (what the pedal's restart after a firmware update tells, as the timing falls).
read_every_notice() { # [--and-more] titles...
    local more=""
    [ "$1" = "--and-more" ] && { more=1; shift; }
    local expected=("$@") seen=() n=0 id title main X Y W H
    while :; do
        if [ ${#seen[@]} -ge ${#expected[@]} ]; then
            # Nothing more comes, or (with --and-more) only further notices of the program.
            [ -n "$more" ] && further_notice || break
            [ "$(cut -d' ' -f6- <<<"$NOTICE")" = "KEST Quorvel" ] || fail "an unexpected notice: $NOTICE"
            echo "$RUN: a further notice after the expected ones"
        fi
        n=$((n + 1))
        wait_for "notice $n: one notice in front with the keyboard" one_notice_in_front
        read -r id _ _ _ _ title <<<"$NOTICE"
        shot "$n-open"
        main=$(program_windows | awk '$2 >= 1140 { print; exit }')
        read -r _ W X Y H _ <<<"$main"
        # Into the blocked main window, away from the centred notice: the notice stays in front,
        # with the keyboard, however long the program takes to answer the click.
        xdotool mousemove $((X + 120)) $((Y + H - 120)) click 1
        sleep 0.5
        wait_for "notice $n ($title): back in front with the keyboard after a click on the main window" \
            one_notice_in_front
        [ "$(awk '{ print $1 }' <<<"$NOTICE")" = "$id" ] || fail "notice $n ($title): another came in front at a click"
        shot "$n-after-click-on-main"
        wait_for "notice $n ($title): at its place with its OK drawn" notice_in_front_and_ready
        # "OK" at the bottom middle of its content (the window's edge is one pixel; the
        # button is 26 high, 16 above the bottom).
        local w x y h
        # The first two notices are answered from the keyboard, by one press each: Return,
        # then Space (the updater by Space, once its "OK" shows); the others by one click
        # on their "OK". A notice the press or the click left open times the test out.
        read -r _ w x y h _ <<<"$NOTICE"
        if [ "$title" = "Firmware Updater" ] || [ "$n" -le 2 ]; then
            local key=Return
            [ "$title" = "Firmware Updater" ] || [ "$n" -eq 2 ] && key=space
            xdotool key "$key"
            wait_for "notice $n ($title): to close at the first $key" gone "$id"
            shot "$n-answered-with-$key"
        else
            xdotool mousemove $((x + w / 2)) $((y + h - 1 - 29)) click 1
            wait_for "notice $n ($title): to close at the one click on its OK" gone "$id"
        fi
        [ ${#seen[@]} -lt ${#expected[@]} ] && seen+=("$title")
        # The main window repaints where the notice was a moment after it went.
        [ -z "$SHOTS" ] || sleep 0.5
        shot "$n-closed"
    done
    sleep 3
    no_notice || fail "a notice beyond the ${#expected[@]} expected: $(program_windows | awk '$2 < 1140')"
    # The last notice gone, the main window has the keyboard again (its shortcuts work).
    main=$(program_windows | awk '$2 >= 1140 { print $1; exit }')
    main_has_keyboard() { [ "$(($(xdotool getwindowfocus -f 2>/dev/null || echo 0)))" -eq "$((main))" ]; }
    [ -n "$WINDOW_MANAGER" ] || wait_for "the main window to have the keyboard back after the last notice" \
        main_has_keyboard
    [ "$(printf '%s\n' "${seen[@]}" | sort)" = "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
        fail "the notices read were: ${seen[*]}; expected: ${expected[*]}"
    echo "$RUN: read $((n)) notices one at a time: ${seen[*]}"
}

# Quits as a user does: File > Quit, or under the window manager its close key on the
# main window (the manager may take the first click on the menu bar for itself).
quit_program() {
    local main
    main=$(program_windows | awk '$2 >= 1140 { print; exit }')
    read -r _ _ X Y H _ <<<"$main"
    if [ -n "$WINDOW_MANAGER" ]; then
        xdotool mousemove $((X + 120)) $((Y + H - 120)) click 1
        sleep 0.3
        xdotool key alt+F4
        app_ended() { ! pgrep -g "$APP_PID" >/dev/null 2>&1; }
        wait_for "the program to end at alt+F4" app_ended
    else
        session_quit_through_file_menu "$APP_PID"
    fi
    session_stop_app || fail "the program was still running after it was told to quit"
}

# With the simulated pedal and the local server: the three start-up notices.
RUN=connected${WINDOW_MANAGER:+-$WINDOW_MANAGER}
seed_home
export QUORVEL_SIMULATED_PEDAL=guitar
session_start_server
session_start_app
session_wait_window >/dev/null || fail "no window"
read_every_notice "KEST Quorvel" "KEST Quorvel" "KEST Quorvel"
quit_program

# The firmware updater opening while the notices wait to be read: the server lists newer
# firmware for the guitar pedal, which the program installs at the connect. The updater
# comes in front; the notices come back after its "OK", and one update has one updater.
RUN=firmware${WINDOW_MANAGER:+-$WINDOW_MANAGER}
seed_home
python3 "$SESSION_ROOT/tools/offer_firmware.py" "$SESSION_DIR/content" 100000
export QUORVEL_SIMULATED_PEDAL_UPDATED_FIRMWARE=9.00
session_start_app
session_wait_window >/dev/null || fail "no window"
updater_in_front() { one_notice_in_front && [ "$(awk '{ print $6, $7 }' <<<"$NOTICE")" = "Firmware Updater" ]; }
wait_for "the firmware updater in front of the waiting notices" updater_in_front
read_every_notice --and-more "Firmware Updater" "KEST Quorvel" "KEST Quorvel" "KEST Quorvel"
quit_program
unset QUORVEL_SIMULATED_PEDAL_UPDATED_FIRMWARE
kill "$SERVER_PID" 2>/dev/null || true
wait "$SERVER_PID" 2>/dev/null || true
SERVER_PID=""

# With neither: the server's address answers nothing, so "No Connection" opens as well.
RUN=offline${WINDOW_MANAGER:+-$WINDOW_MANAGER}
seed_home
unset QUORVEL_SIMULATED_PEDAL
closed_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
export QUORVEL_WEB_ROOT=http://127.0.0.1:$closed_port/
export QUORVEL_DOWNLOAD_BASE=http://127.0.0.1:$closed_port/download/
session_start_app
session_wait_window >/dev/null || fail "no window"
read_every_notice "KEST Quorvel" "KEST Quorvel" "KEST Quorvel" "No Connection"
quit_program
echo "start-up notices test passed${WINDOW_MANAGER:+ under $WINDOW_MANAGER}"
