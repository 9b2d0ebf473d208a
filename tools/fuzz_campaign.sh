#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The long fuzzing campaign: every target to a million executions, a few at a time, each
# in a scratch folder of its own with a copy of its seeds, then one table row per target.
#   tools/fuzz_campaign.sh [-j N] [--runs R] [--max-time S] [--no-build] [target ...]
#     -j N          fuzzing processes at a time (default: the number of cores)
#     --runs R      executions per target (default 1000000)
#     --max-time S  wall-clock cap per target in seconds (default 1800)
#     --no-build    use the fuzz tree as it is
#     target ...    names without the fuzz_ prefix (default: every target)
# The seed corpus in fuzz/corpus is only read; what a target finds stays in its scratch
# folder (kept when the run was not clean, its path in the table). The brief CI runs of
# tools/dev.sh use build-fuzz/corpus-run and are not touched. The "leaks" column says
# whether LeakSanitizer looked after every input or once at the end of the run, and "xN"
# that N processes shared the target's executions.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source "$ROOT/fuzz/sanitizer_options.sh"
FUZZ_BUILD=${QUORVEL_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
PARALLEL=$(nproc)
RUNS=1000000
MAX_TIME=1800
BUILD=1
TARGETS=()
while [ $# -gt 0 ]; do
    case "$1" in
        -j) PARALLEL=$2; shift 2 ;;
        --runs) RUNS=$2; shift 2 ;;
        --max-time) MAX_TIME=$2; shift 2 ;;
        --no-build) BUILD=0; shift ;;
        -h | --help) sed -n '3,15p' "$0"; exit 0 ;;
        -*) echo "unknown option $1" >&2; exit 2 ;;
        *) TARGETS+=("$1"); shift ;;
    esac
done

# The targets that keep one device or command queue across inputs, slowest first: they
# start first, so the quick ones fill the other cores meanwhile.
STATEFUL=(file_offer patch_replies effect_replies command_routing listener_messages device_replies)

is_stateful() {
    local t
    for t in "${STATEFUL[@]}"; do [ "$t" = "$1" ] && return 0; done
    return 1
}

# Inputs larger than this gain a target nothing but time: its format is small, or its
# reader is linear and the long seeds (kept for the CI runs) already walk the long paths.
max_len_for() {
    case "$1" in
        effect_icon) echo 4096 ;;
        # Longer message sequences only repeat what shorter ones reach, and slowly.
        command_routing) echo 1024 ;;
        effect_module | effect_module_list | emulatable_model_list | news_list | server_lists) echo 8192 ;;
        *) echo 0 ;; # libFuzzer's own choice: the longest seed
    esac
}

if [ "$BUILD" = 1 ]; then
    export CCACHE_BASEDIR=$ROOT CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=time_macros
    export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/quorvel-ccache}
    if [ ! -f "$FUZZ_BUILD/build.ninja" ]; then
        CC=clang CXX=clang++ cmake -S "$ROOT" -B "$FUZZ_BUILD" -G Ninja -DQUORVEL_FUZZ=ON \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER_LAUNCHER=ccache \
            -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
    fi
    cmake --build "$FUZZ_BUILD" -j "$PARALLEL" --target fuzzers
fi

if [ ${#TARGETS[@]} -eq 0 ]; then
    for t in "${STATEFUL[@]}"; do
        [ -x "$FUZZ_BUILD/fuzz/fuzz_$t" ] && TARGETS+=("$t")
    done
    for f in "$FUZZ_BUILD"/fuzz/fuzz_*; do
        t=$(basename "$f" | sed 's/^fuzz_//')
        [ -x "$f" ] && ! is_stateful "$t" && TARGETS+=("$t")
    done
fi
[ ${#TARGETS[@]} -gt 0 ] || { echo "no fuzz targets in $FUZZ_BUILD/fuzz" >&2; exit 1; }

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-campaign-XXXXXX")
# What the targets write (homes, dump folders, unpacked archives) goes to memory where
# there is some: on a disk every fsync of a saved file is a wait.
FILES=$SCRATCH/files
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    FILES=$(mktemp -d /dev/shm/quorvel-campaign-XXXXXX)
fi
trap 'rm -rf "$FILES"' EXIT

# Processes per target. Each input of these is a real conversation with the simulated
# pedal across several threads, (patch_data) a patch padded to the size its header claims,
# up to a megabyte, parsed and rewritten several times, or (effect_icon) a picture read and
# drawn, so one process stays near a few hundred inputs a second: several share the run
# (and, through the corpus folder, what they find) and together make the executions.
workers_for() {
    case "$1" in
        file_offer | patch_data | patch_replies | command_routing | effect_icon) echo 4 ;;
        *) echo 1 ;;
    esac
}

run_target() { # name
    local name=$1 dir=$SCRATCH/$1 len workers i
    workers=$(workers_for "$name")
    [ "$workers" -gt "$PARALLEL" ] && workers=$PARALLEL
    mkdir -p "$dir/corpus"
    [ -d "$ROOT/fuzz/corpus/$name" ] && cp -r "$ROOT/fuzz/corpus/$name/." "$dir/corpus/"
    len=$(max_len_for "$name")
    local args=(-runs="$(((RUNS + workers - 1) / workers))" -max_total_time="$MAX_TIME" -print_final_stats=1
        -rss_limit_mb=2048 -timeout=30 -artifact_prefix="$dir/")
    [ "$len" != 0 ] && args+=(-max_len="$len")
    # Kept state makes nearly every input end with more allocations than frees, which
    # libFuzzer answers with a second run and a heap scan; the leak check LeakSanitizer
    # makes when the process ends still sees whatever leaked over the whole run.
    is_stateful "$name" && args+=(-detect_leaks=0)
    local pids=()
    for ((i = 0; i < workers; i++)); do
        mkdir -p "$FILES/$name/$i"
        (cd "$dir" && TMPDIR=$FILES/$name/$i exec "$FUZZ_BUILD/fuzz/fuzz_$name" "${args[@]}" corpus \
            >"$dir/log.$i" 2>&1) &
        pids+=($!)
    done
    local rc=0
    for ((i = 0; i < workers; i++)); do
        wait "${pids[$i]}" || rc=$?
    done
    echo "$rc" >"$dir/rc"
}

LOAD_START=$(cut -d' ' -f1-3 /proc/loadavg)
START=$(date +%s)
echo "campaign: ${#TARGETS[@]} targets, $PARALLEL processes at a time, $RUNS runs, cap ${MAX_TIME}s, in $SCRATCH"
declare -A slots=() # pid of a running target -> its processes
used=0
for name in "${TARGETS[@]}"; do
    [ -x "$FUZZ_BUILD/fuzz/fuzz_$name" ] || { echo "no target fuzz_$name" >&2; exit 2; }
    need=$(workers_for "$name")
    [ "$need" -gt "$PARALLEL" ] && need=$PARALLEL
    while [ $((used + need)) -gt "$PARALLEL" ]; do
        wait -n || true
        for pid in "${!slots[@]}"; do
            if ! kill -0 "$pid" 2>/dev/null; then
                used=$((used - slots[$pid]))
                unset "slots[$pid]"
            fi
        done
    done
    run_target "$name" &
    slots[$!]=$need
    used=$((used + need))
done
wait || true
LOAD_END=$(cut -d' ' -f1-3 /proc/loadavg)

stat_sum() { sed -n "s/^stat::$1: *//p" "$@" 2>/dev/null | awk '{ s += $1 } END { printf "%d", s }'; }

failed=0
printf '%-24s %10s %8s %7s %8s %-6s %-7s %s\n' target executions exec/s cov features maxlen leaks result
for name in "${TARGETS[@]}"; do
    dir=$SCRATCH/$name
    rc=$(cat "$dir/rc" 2>/dev/null || echo 1)
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir"/log.* | awk '{ s += $1 } END { printf "%d", s }')
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir"/log.* | awk '{ s += $1 } END { printf "%d", s }')
    # Coverage of the process that saw the most; they share their finds.
    last=$(for log in "$dir"/log.*; do grep -E 'cov: [0-9]+' "$log" | tail -n 1; done |
        sed -nE 's/.*cov: ([0-9]+) ft: ([0-9]+).*/\1 \2/p' | sort -n | tail -n 1)
    cov=${last% *}
    ft=${last#* }
    len=$(max_len_for "$name")
    [ "$len" = 0 ] && len=seeds
    leaks=input
    is_stateful "$name" && leaks=exit
    workers=$(ls "$dir"/log.* | wc -l)
    [ "$workers" -gt 1 ] && leaks="$leaks x$workers"
    if [ "$rc" != 0 ]; then
        result="FAULT (rc $rc, see $dir)"
        failed=1
    elif [ "${execs:-0}" -lt "$RUNS" ]; then
        result="capped at ${MAX_TIME}s"
    else
        result=clean
    fi
    printf '%-24s %10s %8s %7s %8s %-6s %-7s %s\n' "$name" "${execs:--}" "${rate:--}" "${cov:--}" "${ft:--}" \
        "$len" "$leaks" "$result"
done
echo "load average: start $LOAD_START, end $LOAD_END; wall time $(($(date +%s) - START))s"
[ "$failed" = 0 ] && echo "all clean runs: logs in $SCRATCH"
exit "$failed"
