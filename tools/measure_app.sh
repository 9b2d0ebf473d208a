#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Figures of the program on a virtual screen: time from process start to the first
# painted frame and peak memory, offline (several runs); then the processor time used
# while the window is open and the simulated pedal is connected, over 60 s.
#   tools/measure_app.sh [build dir] [runs]
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-5}
if [ -z "${QUORVEL_MEASURE_INNER:-}" ]; then
    export QUORVEL_MEASURE_INNER=1
    exec xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" bash "$0" "$@"
fi
source "$(dirname "$0")/app_session.sh"
CLOCK_TICKS=$(getconf CLK_TCK)

cpu_ticks() { # pid: user + system time of every thread so far
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

thread_ticks() { # pid: "tid name ticks" per thread
    for t in /proc/"$1"/task/*; do
        echo "$(basename "$t") $(tr ' ' _ <"$t/comm") $(awk '{ print $14 + $15 }' "$t/stat")"
    done | sort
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
for _ in $(seq 90); do
    import -window root "$SESSION_DIR/probe.png"
    [ "$(count_colour "$SESSION_DIR/probe.png" "600x60+$((X + 400))+$((Y + HEIGHT / 2 + 10))" "#a6a6a6")" -le 50 ] &&
        break
    sleep 1
done
sleep 30 # let the connect's trailing requests finish
before=$(cpu_ticks "$APP_PID")
thread_ticks "$APP_PID" >"$SESSION_DIR/threads.0"
sleep 60
after=$(cpu_ticks "$APP_PID")
thread_ticks "$APP_PID" >"$SESSION_DIR/threads.1"
rss=$(awk '/VmHWM/ { print int($2 / 1024) }' "/proc/$APP_PID/status")
join "$SESSION_DIR/threads.0" "$SESSION_DIR/threads.1" |
    awk -v hz="$CLOCK_TICKS" '$5 > $3 { printf "    thread %s (%s): %.2f %%\n", $1, $2, 100 * ($5 - $3) / hz / 60 }'
echo "  $(awk -v t=$((after - before)) -v hz="$CLOCK_TICKS" 'BEGIN { printf "%.2f", 100 * t / hz / 60 }') % of one core over 60 s; peak RSS ${rss} MB"
