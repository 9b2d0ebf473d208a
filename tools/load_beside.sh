#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command on a machine kept busy as a build server is: for as long as the command
# runs, and at the same priority, a second build and test run of this project from a fresh
# clone in a temporary folder, with an empty compiler cache and a home of its own, over and
# over, beside one busy loop for each core the load is given. The load runs on the cores
# this script may use (taskset before it chooses them) or on --cores; the command runs as
# given (put its own taskset in front of it).
#   tools/load_beside.sh [--cores LIST] [--] command [arguments...]
# e.g. taskset -c 2-7 bash tools/load_beside.sh -- taskset -c 0,1 bash tools/dev.sh test
# Ends with the command's status; prints how many load rounds ran and the load average
# it saw. The clone is of the committed state of this repository's HEAD.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cores=""
while [ $# -gt 0 ]; do
    case "$1" in
        --cores) cores=$2; shift 2 ;;
        --) shift; break ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: tools/load_beside.sh [--cores LIST] [--] command [arguments...]" >&2; exit 2; }
pin=()
[ -n "$cores" ] && pin=(taskset -c "$cores")
count=$("${pin[@]}" nproc) || { echo "the cores '$cores' cannot be used" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-load-XXXXXX")
loads=()
finish() {
    local pid
    # Each load is a process group of its own: it ends with everything it started.
    for pid in "${loads[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
    for pid in "${loads[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM INT HUP

set -m
for ((i = 0; i < count; ++i)); do
    "${pin[@]}" bash -c 'while :; do :; done' &
    loads+=($!)
done
# The second test run: a fresh clone, cache and home each round, until it is ended.
"${pin[@]}" bash -c '
    round=0
    while :; do
        round=$((round + 1))
        dir=$(mktemp -d "$1/round-XXXXXX")
        mkdir "$dir/home" "$dir/ccache"
        start=$(date +%s)
        if git clone --quiet "$2" "$dir/clone" &&
            (cd "$dir/clone" && env -u QUORVEL_JOBS -u QUORVEL_BUILD_DIR -u QUORVEL_FUZZ_BUILD_DIR \
                HOME="$dir/home" CCACHE_DIR="$dir/ccache" bash tools/dev.sh test >"$dir/log" 2>&1); then
            echo "round $round passed in $(($(date +%s) - start)) s" >>"$1/rounds"
        else
            echo "round $round failed after $(($(date +%s) - start)) s: $(tail -n 3 "$dir/log" | tr "\n" " ")" >>"$1/rounds"
        fi
        rm -rf "$dir"
    done' load "$work" "$ROOT" &
loads+=($!)
# The load average while the command runs, every 10 s.
bash -c 'while :; do cut -d" " -f1 /proc/loadavg >>"$1/loadavg"; sleep 10; done' sample "$work" &
loads+=($!)
set +m

echo "load beside the command: $count busy loops and a test run from a fresh clone${cores:+ on cores $cores}"
start=$(date +%s)
"$@"
status=$?
echo "the command ended with $status after $(($(date +%s) - start)) s"
[ -s "$work/rounds" ] && cat "$work/rounds"
rounds=0
[ -f "$work/rounds" ] && rounds=$(wc -l <"$work/rounds")
echo "load rounds finished beside it: $rounds (the one under way is ended)"
[ -s "$work/loadavg" ] && sort -g "$work/loadavg" | sed -n '1p;$p' | tr '\n' ' ' | awk '{ print "load average from " $1 " to " $2 }'
exit "$status"
