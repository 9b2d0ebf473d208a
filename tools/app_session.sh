#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the program's smoke test, the screenshots and the measurements: a private
# home, the local content server on a free port, and helpers that start the program in
# a process group of its own and look at the virtual screen. Source it; call
# session_begin <build dir> first and session_end last. Every wait here waits for its
# event; the test's time-out is the only bound (app_waits.sh).
source "$(dirname "${BASH_SOURCE[0]}")/app_waits.sh"

# Runs the calling script again, with its arguments, on a virtual screen of its own
# ("-screen 0" and the screen's options), unless the marker variable is set, which the
# run on that screen finds set.
session_on_own_screen() { # marker variable name, screen options, the script's arguments
    [ -z "${!1:-}" ] || return 0
    export "$1=1"
    local screen=$2
    shift 2
    exec xvfb-run -a -s "-screen 0 $screen" bash "$0" "$@"
}

session_begin() {
    waits_begin
    SESSION_BUILD=$(cd "$1" && pwd)
    SESSION_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    SESSION_APP=$SESSION_BUILD/src/app/Quorvel
    SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-session-XXXXXX")
    export HOME=$SESSION_DIR/home
    mkdir -p "$HOME/.config" "$HOME/Documents"
    unset XDG_CONFIG_HOME XDG_DATA_HOME
    export QUORVEL_REGISTRY_FILE=$SESSION_DIR/registry
    : >"$QUORVEL_REGISTRY_FILE"
    export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost
    SERVER_PID=""
    APP_PID=""
}

# Starts the content server with the committed lists and the generated archives.
session_start_server() {
    local content=$SESSION_DIR/content
    SESSION_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    cp -r "$SESSION_ROOT/tools/content" "$content"
    python3 "$SESSION_ROOT/tools/make_content_fixtures.py" --out "$content" \
        --base "http://127.0.0.1:$SESSION_PORT/download/" >/dev/null
    python3 "$SESSION_ROOT/tools/make_emulation_fixtures.py" --out "$content" \
        --base "http://127.0.0.1:$SESSION_PORT/download/" >/dev/null
    python3 "$SESSION_ROOT/tools/content_server.py" --port "$SESSION_PORT" --root "$content" &
    SERVER_PID=$!
    export QUORVEL_WEB_ROOT=http://127.0.0.1:$SESSION_PORT/
    export QUORVEL_DOWNLOAD_BASE=http://127.0.0.1:$SESSION_PORT/download/
    step "the content server to answer on port $SESSION_PORT"
    until curl -fs "http://127.0.0.1:$SESSION_PORT/_control/ping" >/dev/null 2>&1; do
        if ! kill -0 "$SERVER_PID" 2>/dev/null; then
            echo "the content server ended before it answered" >&2
            return 1
        fi
        sleep 0.1
    done
}

# Starts the program in a new session (its own process group); sets APP_PID.
session_start_app() {
    setsid "$SESSION_APP" "$@" >"$SESSION_DIR/app.log" 2>&1 &
    APP_PID=$!
}

# Waits until the program's window exists and has kept its id for half a second; prints
# the id. False when the program ended first.
session_wait_window() {
    local id="" previous=""
    step "the program's window to show"
    while :; do
        id=$(xdotool search --onlyvisible --name '^KEST Quorvel$' 2>/dev/null | tail -n1 || true)
        seen "window '${id:-none}'"
        if [ -n "$id" ] && [ "$id" = "$previous" ] && xdotool getwindowgeometry "$id" >/dev/null 2>&1; then
            echo "$id"
            return 0
        fi
        [ -n "$id" ] && { previous=$id; sleep 0.4; }
        kill -0 "$APP_PID" 2>/dev/null || return 1
        sleep 0.1
    done
}

# Waits until the screen shows at least the number of visible windows of the program's
# name: the main window and the notices in front of it.
session_wait_named_windows() { # count
    local now
    step "$1 windows named KEST Quorvel on the screen"
    while :; do
        now=$(xdotool search --onlyvisible --name '^KEST Quorvel$' 2>/dev/null | wc -l)
        seen "$now of them"
        [ "$now" -ge "$1" ] && return 0
        sleep 0.5
    done
}

# Ends the program's process group if anything of it is left; true when nothing was.
session_stop_app() {
    [ -n "$APP_PID" ] || return 0
    local left=0
    if pgrep -g "$APP_PID" >/dev/null 2>&1; then
        left=1
        kill -TERM -- -"$APP_PID" 2>/dev/null || true
        sleep 1
        kill -KILL -- -"$APP_PID" 2>/dev/null || true
    fi
    wait "$APP_PID" 2>/dev/null || true
    APP_PID=""
    return $left
}

# Every process below the pid, children of children included.
below() { # pid
    ps -e -o pid=,ppid= | awk -v root="$1" '
        { parent[$1] = $2 }
        END {
            for (p in parent) {
                q = parent[p]
                while (q != root && q in parent && q > 1) q = parent[q]
                if (q == root) print p
            }
        }'
}

# Number of pixels of exactly the colour (#rrggbb) in the area WxH+X+Y of the image.
count_colour() {
    convert "$1" -crop "$2" +repage -fill black +opaque "$3" -fill white -opaque "$3" \
        -format '%[fx:round(mean*w*h)]' info:
}

# Waits until the connected pedal's status ("No Device Found", "Device Found, Loading...")
# has left the middle of the window at X, Y, HEIGHT; the probe image goes in $1.
session_wait_connected() { # probe image
    local grey
    step "the pedal's status to leave the window (connected)"
    while :; do
        import -window root "$1"
        grey=$(count_colour "$1" "600x60+$((X + 400))+$((Y + HEIGHT / 2 + 10))" "#a6a6a6")
        seen "$grey status pixels"
        [ "$grey" -le 50 ] && break
        sleep 1
    done
    rm -f "$1"
}

# Chooses page tab $1 of the connected guitar pedal's five (0 effect, 1 patch, 2 ir,
# 3 editor, 4 news; the window's geometry in X, Y and WIDTH) and waits until it is the chosen
# one, which its orange underline shows. A click that came while the pedal was still being
# connected, when the bar holds fewer tabs in other places, is given again.
session_open_tab() { # index
    local x=$((X + WIDTH / 2 - 260 + 112 * $1 + 36)) probe=$SESSION_DIR/.tab-probe.png tries=0
    step "page tab $1 to be the chosen one"
    while :; do
        tries=$((tries + 1))
        seen "$tries clicks on the tab"
        xdotool mousemove "$x" $((Y + 24 + 60)) click 1
        for _ in $(seq 8); do
            sleep 0.25
            import -window root "$probe"
            if [ "$(count_colour "$probe" "9x3+$((x - 4))+$((Y + 111))" "#f3a867")" -gt 0 ]; then
                rm -f "$probe"
                return 0
            fi
        done
    done
}

session_end() {
    session_stop_app || true
    if [ -n "$SERVER_PID" ]; then
        kill "$SERVER_PID" 2>/dev/null || true
        wait "$SERVER_PID" 2>/dev/null || true
    fi
    rm -rf "$SESSION_DIR"
}

# File > Quit, as a user quits (the window's geometry in X and Y), until the program's
# process group has ended.
session_quit_through_file_menu() { # process group id
    # On a loaded machine the menu can open after the second click has gone past it:
    # the two clicks are given again every 10 s while the program runs on.
    step "the program to end after File > Quit"
    while :; do
        xdotool mousemove $((X + 20)) $((Y + 10)) click 1
        sleep 1
        xdotool mousemove $((X + 40)) $((Y + 34)) click 1
        for _ in $(seq 100); do
            pgrep -g "$1" >/dev/null 2>&1 || return 0
            sleep 0.1
        done
        seen "still running: $(pgrep -g "$1" -l 2>/dev/null | tr '\n' ' ')"
    done
}
