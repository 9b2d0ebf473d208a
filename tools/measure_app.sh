#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Figures of the program on a virtual screen: time from process start to the first
# painted frame and peak memory, offline (several runs); then the processor time used
# while the window is open and the simulated pedal is connected, over 60 s, beside an
# empty framework window measured at the same time (the framework's own idle cost).
#   tools/measure_app.sh [build dir] [runs]
# QUORVEL_MEASURE_REFRESH sets the screen's refresh rate in Hz (default 60, as a usual
# monitor); "none" leaves the bare virtual screen, which reports no rate, so that the
# framework falls back to waking every window 100 times a second.
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-5}
REFRESH=${QUORVEL_MEASURE_REFRESH:-60}
if [ -z "${QUORVEL_MEASURE_INNER:-}" ]; then
    export QUORVEL_MEASURE_INNER=1
    exec xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" bash "$0" "$@"
fi
source "$(dirname "$0")/app_session.sh"
CLOCK_TICKS=$(getconf CLK_TCK)
if [ "$REFRESH" != none ]; then
    python3 "$(dirname "$0")/screen_refresh.py" "$REFRESH"
    echo "screen: ${REFRESH} Hz"
else
    echo "screen: bare virtual screen, no refresh rate"
fi

cpu_ticks() { # pid: user + system time of every thread so far, dead ones included
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

thread_ns() { # pid: "tid name nanoseconds on the processor" per live thread
    # The scheduler's own sum; the per-thread tick counts of /proc/<pid>/task/*/stat
    # are samples and come out far below it for threads that wake often but briefly.
    for t in /proc/"$1"/task/*; do
        echo "$(basename "$t") $(tr ' ' _ <"$t/comm") $(cut -d' ' -f1 "$t/schedstat")"
    done | sort
}

percent() { # ticks: per cent of one core over 60 s
    awk -v t="$1" -v hz="$CLOCK_TICKS" 'BEGIN { printf "%.2f", 100 * t / hz / 60 }'
}

echo "first painted frame (offline), peak RSS:"
for run in $(seq "$RUNS"); do
    session_begin "$BUILD"
    # The content's background colour in the middle of the screen, where the window is centred.
    read -r frame APP_PID < <(python3 "$SESSION_ROOT/tools/first_frame.py" 800 300 1c2026 30 \
        "$SESSION_DIR/app.log" "$SESSION_APP")
    [ "$frame" -ge 0 ] || { echo "no frame in 30 s" >&2; exit 1; }
    sleep 5
    rss=$(awk '/VmHWM/ { print int($2 / 1024) }' "/proc/$APP_PID/status")
    echo "  run $run: first frame ${frame} ms, peak RSS ${rss} MB"
    session_end
done

echo "idle processor time, simulated pedal connected:"
session_begin "$BUILD"
trap session_end EXIT
export QUORVEL_SIMULATED_PEDAL=guitar
session_start_server
session_start_app
window=$(session_wait_window 30)
eval "$(xdotool getwindowgeometry --shell "$window")"
session_wait_connected "$SESSION_DIR/probe.png"
setsid "$SESSION_BUILD/tools/quorvel_empty_window" >"$SESSION_DIR/empty.log" 2>&1 &
EMPTY_PID=$!
trap 'kill -- -"$EMPTY_PID" 2>/dev/null || true; session_end' EXIT
sleep 30 # let the connect's trailing requests finish
before=$(cpu_ticks "$APP_PID")
empty_before=$(cpu_ticks "$EMPTY_PID")
thread_ns "$APP_PID" >"$SESSION_DIR/threads.0"
sleep 60
after=$(cpu_ticks "$APP_PID")
empty_after=$(cpu_ticks "$EMPTY_PID")
thread_ns "$APP_PID" >"$SESSION_DIR/threads.1"
rss=$(awk '/VmHWM/ { print int($2 / 1024) }' "/proc/$APP_PID/status")
join "$SESSION_DIR/threads.0" "$SESSION_DIR/threads.1" |
    awk '$5 > $3 { printf "    thread %s (%s): %.3f %%\n", $1, $2, ($5 - $3) / 1e7 / 60 }'
echo "  $(percent $((after - before))) % of one core over 60 s; peak RSS ${rss} MB"
echo "  an empty framework window at the same time: $(percent $((empty_after - empty_before))) % of one core"
