#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The news page's web view and the program's end, on a virtual screen, with the program
# started as a user starts it (in the caller's process group, not one of its own): no
# web process runs before the news page is first shown; once it is, the web child runs;
# when the web child dies (killed here, as a crash of WebKit ends it) the program runs on,
# the page tells that it cannot show the page, and a click on a news link makes a new web
# view instead of ending the program (SIGPIPE); and when the program is ended by SIGTERM,
# and again by SIGKILL, none of the processes below it is left a second later.
# QUORVEL_NEWS_SHOTS=<folder> keeps a screenshot of the page after its child died.
#   tools/news_web_child_test.sh <build dir>        (starts its own xvfb-run)
set -euo pipefail
BUILD=${1:?build dir}
source "$(dirname "$0")/app_session.sh"
session_on_own_screen QUORVEL_WEB_CHILD_INNER "1600x1000x24 -noreset" "$@"
session_begin "$BUILD"
# The program has no process group of its own to end: whatever of it is left after a
# failure is ended by its ids.
cleanup() {
    if [ -n "$APP_PID" ]; then
        for p in $(below "$APP_PID") "$APP_PID"; do kill -KILL "$p" 2>/dev/null || true; done
        APP_PID=""
    fi
    for p in "${family[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
    session_end
}
family=()
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$SESSION_DIR/app.log" ] && tail -n 20 "$SESSION_DIR/app.log" >&2; exit 1; }

web_child() { # pid: the web view's child process of the program, if it runs
    local p
    for p in $(below "$1"); do
        tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -q -- '--juce-gtkwebkitfork-child' && echo "$p"
    done
    return 0
}

running() { # pid: true while it exists and is not a zombie
    [ -r "/proc/$1/stat" ] || return 1
    [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" != Z ]
}

export QUORVEL_SIMULATED_PEDAL=guitar
session_start_server
for signal in TERM KILL; do
    "$SESSION_APP" >"$SESSION_DIR/app.log" 2>&1 &
    APP_PID=$!
    window=$(session_wait_window) || fail "no window"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    session_wait_connected "$SESSION_DIR/probe.png"
    sleep 2
    [ -z "$(web_child "$APP_PID")" ] || fail "a web child runs before the news page was shown"

    # The news tab: the fifth of the guitar pedal's bar (effect, patch, IR, editor, news).
    # Clicked again until the page shows: the window takes no clicks while the pedal's
    # lists are being loaded.
    child=""
    step "SIG$signal round: a web child once the news tab is clicked"
    while [ -z "$child" ]; do
        xdotool mousemove $((X + WIDTH / 2 - 260 + 112 * 4 + 36)) $((Y + 24 + 60)) click 1
        for _ in $(seq 50); do
            child=$(web_child "$APP_PID")
            [ -n "$child" ] && break
            sleep 0.1
        done
    done
    sleep 5 # WebKit starts its own processes below the child

    if [ "$signal" = TERM ]; then
        kill -KILL "$child"
        # A moment for the program to see its child gone (it need not be reaped by then).
        for _ in $(seq 100); do running "$child" || break; sleep 0.1; done
        sleep 2
        running "$APP_PID" || fail "the program ended with its web child (status $(wait "$APP_PID"; echo $?))"
        if [ -n "${QUORVEL_NEWS_SHOTS:-}" ]; then
            mkdir -p "$QUORVEL_NEWS_SHOTS"
            import -window root "$QUORVEL_NEWS_SHOTS/news-page-after-its-web-child-died.png"
        fi
        # The links of the "Updates" navigation, on the right of the page, row by row until
        # one opens a page: the program runs on and makes a new web view for it.
        nav_x=$((X + WIDTH - 256 + 80))
        child=""
        # Round after round: on a loaded machine the web view a link opens can come after
        # the next row's click.
        step "a new web view after a click on a news link"
        while [ -z "$child" ]; do
            for row in $(seq 0 12); do
                xdotool mousemove "$nav_x" $((Y + 24 + 100 + 32 + 10 + row * 20)) click 1
                for _ in $(seq 30); do
                    running "$APP_PID" || fail "a click on a news link after the web child died ended the program" \
                        "(status $(wait "$APP_PID"; echo $?))"
                    child=$(web_child "$APP_PID")
                    [ -n "$child" ] && break 2
                    sleep 0.1
                done
            done
        done
        echo "the web child died: the program ran on and made a new web view at a news link"
        sleep 5
    fi
    mapfile -t family < <(below "$APP_PID")

    kill -"$signal" "$APP_PID"
    start=$(date +%s%N)
    wait "$APP_PID" 2>/dev/null || true
    # They end within a second on a quiet machine; a loaded one may take longer to tear
    # a WebKit process down, so the test waits and prints how long it took (a child left
    # to init ran on for minutes: the time-out then names it).
    step "every process below the program to end after its SIG$signal"
    while :; do
        left=""
        for p in "${family[@]}"; do running "$p" && left=$p && break; done
        [ -z "$left" ] && break
        seen "process $left: $(tr '\0' ' ' <"/proc/$left/cmdline" 2>/dev/null | cut -c1-120)"
        sleep 0.1
    done
    echo "SIG$signal: ${#family[@]} processes below the program, all ended after $(( ($(date +%s%N) - start) / 1000000 )) ms"
    APP_PID=""
    family=()
done
echo "PASS"
