#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Figures of the program on a virtual screen, each beside those of an empty framework
# window (tools/EmptyWindowApp.cpp, the program's size and background):
# - offline, several runs each, alone on the screen: the time from process start to
#   the first painted frame, peak memory, and the processes below the program;
# - with the simulated pedal connected and the local content server, the program and
#   the empty window side by side (neither covers the other): the processor time used
#   on each page while idle, the program's and every process below it (the news page's
#   web child and WebKit's processes) counted, and the web processes before and after
#   the news page was first shown.
#   tools/measure_app.sh [build dir] [runs]
# QUORVEL_MEASURE_SECONDS sets the idle time measured per page (default 60).
# QUORVEL_MEASURE_REFRESH sets the screen's refresh rate in Hz (default 60, as a usual
# monitor); "none" leaves the bare virtual screen, which reports no rate, so that the
# framework falls back to waking every window 100 times a second.
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-5}
IDLE_SECONDS=${QUORVEL_MEASURE_SECONDS:-60}
REFRESH=${QUORVEL_MEASURE_REFRESH:-60}
source "$(dirname "$0")/app_session.sh"
# Wide enough for both windows side by side; a black root, which no window keeps
# once it has painted.
session_on_own_screen QUORVEL_MEASURE_INNER "2600x1000x24 -noreset -br" "$@"
CLOCK_TICKS=$(getconf CLK_TCK)
EMPTY_APP=$(cd "$BUILD" && pwd)/tools/quorvel_empty_window
if [ "$REFRESH" != none ]; then
    python3 "$(dirname "$0")/screen_refresh.py" "$REFRESH"
    echo "screen: ${REFRESH} Hz"
else
    echo "screen: bare virtual screen, no refresh rate"
fi

ticks_of() { # pids...: "pid ticks" (user + system, its dead threads included) per live one
    local p
    for p in "$@"; do
        # The name in the second field may hold blanks: count the fields after it.
        [ -r "/proc/$p/stat" ] && sed 's/.*) //' "/proc/$p/stat" 2>/dev/null | awk -v p="$p" '{ print p, $12 + $13 }'
    done
    return 0
}

web_processes() { # pid: the processes below it that the web view started
    local p
    for p in $(below "$1"); do
        tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -qE 'gtkwebkitfork-child|WebKit' && echo "$p"
    done
    return 0
}

thread_ns() { # pid: "tid name nanoseconds on the processor" per live thread
    # The scheduler's own sum; the per-thread tick counts of /proc/<pid>/task/*/stat
    # are samples and come out far below it for threads that wake often but briefly.
    for t in /proc/"$1"/task/*; do
        echo "$(basename "$t") $(tr ' ' _ <"$t/comm") $(cut -d' ' -f1 "$t/schedstat")"
    done | sort
}

percent() { # ticks, seconds: per cent of one core
    awk -v t="$1" -v s="$2" -v hz="$CLOCK_TICKS" 'BEGIN { printf "%.2f", 100 * t / hz / s }'
}

peak_mb() { # pid
    awk '/VmHWM/ { print int($2 / 1024) }' "/proc/$1/status"
}

# Offline, alone on the screen: the program (no pedal, no server answers) and then the
# empty window, each until a pixel in the middle of its window leaves the black root.
offline_start() { # executable (empty: the program), what it is: sets frame, rss, children
    session_begin "$BUILD"
    read -r frame APP_PID < <(python3 "$SESSION_ROOT/tools/first_frame.py" 1300 500 '!000000' 30 \
        "$SESSION_DIR/app.log" "${1:-$SESSION_APP}")
    [ "$frame" -ge 0 ] || { echo "no frame of $2 in 30 s" >&2; exit 1; }
    sleep 5
    rss=$(peak_mb "$APP_PID")
    children=$(below "$APP_PID" | wc -l)
    session_end
}
echo "first painted frame (offline), peak RSS after 5 s:"
for run in $(seq "$RUNS"); do
    offline_start "" "the program"
    program="${frame} ms, ${rss} MB, ${children} processes below it"
    offline_start "$EMPTY_APP" "the empty window"
    echo "  run $run: program $program; empty window ${frame} ms, ${rss} MB"
done

# Connected, side by side: the program's window moved to the left half, the empty
# window started in the right half.
echo "idle processor time per page over ${IDLE_SECONDS} s, simulated pedal connected:"
session_begin "$BUILD"
trap session_end EXIT
export QUORVEL_SIMULATED_PEDAL=guitar
session_start_server
session_start_app
window=$(session_wait_window 30)
xdotool windowmove "$window" 0 0
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
session_wait_connected "$SESSION_DIR/probe.png"
setsid "$EMPTY_APP" 1310 0 >"$SESSION_DIR/empty.log" 2>&1 &
EMPTY_PID=$!
trap 'kill -- -"$EMPTY_PID" 2>/dev/null || true; session_end' EXIT
sleep 30 # let the connect's trailing requests finish

# The tabs of the guitar pedal's bar: below the 24-pixel menu bar, 72 pixels wide from
# width / 2 - 260, 112 pixels apart.
tab_names=(effect patch ir editor news)
for i in 0 1 2 3 4; do
    page=${tab_names[i]}
    if [ "$page" = news ]; then
        echo "  web processes before the news page was shown: $(web_processes "$APP_PID" | wc -l)"
    fi
    # Twice: the window takes no clicks while the pedal's lists are being loaded.
    for _ in 1 2; do
        xdotool mousemove $((X + WIDTH / 2 - 260 + 112 * i + 36)) $((Y + 24 + 60)) click 1
        sleep 2
    done
    xdotool mousemove $((X + WIDTH - 10)) $((Y + HEIGHT - 10))
    if [ "$page" = news ]; then
        sleep 20 # the web view starts and loads its start page
        echo "  web processes after: $(web_processes "$APP_PID" | wc -l)" \
            "($(for p in $(web_processes "$APP_PID"); do tr '\0' ' ' <"/proc/$p/cmdline" | cut -c1-60 | sed 's/ *$//'; echo -n '; '; done))"
    else
        sleep 10
    fi
    mapfile -t family < <(echo "$APP_PID"; below "$APP_PID")
    ticks_of "${family[@]}" | sort >"$SESSION_DIR/ticks.0"
    empty_before=$(ticks_of "$EMPTY_PID" | awk '{ print $2 }')
    thread_ns "$APP_PID" >"$SESSION_DIR/threads.0"
    sleep "$IDLE_SECONDS"
    mapfile -t family < <(echo "$APP_PID"; below "$APP_PID")
    ticks_of "${family[@]}" | sort >"$SESSION_DIR/ticks.1"
    empty_after=$(ticks_of "$EMPTY_PID" | awk '{ print $2 }')
    thread_ns "$APP_PID" >"$SESSION_DIR/threads.1"
    # Processes that started during the time count from zero.
    read -r own children < <(join -a 2 -e 0 -o 2.1,1.2,2.2 "$SESSION_DIR/ticks.0" "$SESSION_DIR/ticks.1" |
        awk -v app="$APP_PID" '{ if ($1 == app) own += $3 - $2; else kids += $3 - $2 } END { print own + 0, kids + 0 }')
    empty=$((empty_after - empty_before))
    echo "  $page: program $(percent "$own" "$IDLE_SECONDS") %, processes below it" \
        "$(percent "$children" "$IDLE_SECONDS") %, together $(percent $((own + children)) "$IDLE_SECONDS") %;" \
        "empty window $(percent "$empty" "$IDLE_SECONDS") % of one core;" \
        "ratio $(awk -v a=$((own + children)) -v b="$empty" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')"
    join "$SESSION_DIR/threads.0" "$SESSION_DIR/threads.1" |
        awk -v s="$IDLE_SECONDS" '$5 - $3 > 1e7 * s * 0.2 { printf "    thread %s (%s): %.3f %%\n", $1, $2, ($5 - $3) / 1e7 / s }'
done
echo "  peak RSS: program $(peak_mb "$APP_PID") MB, empty window $(peak_mb "$EMPTY_PID") MB"
