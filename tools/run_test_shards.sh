#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the tests of a gtest binary as SHARDS processes side by side (gtest's own sharding),
# for a table of rows that spend their time waiting out the program's limits, not on the
# processor: one after another they would take many minutes, side by side a few.
# SHARDS is a number of processes, or "Nx": N for each job the test command was given
# (QUORVEL_JOBS, else one per core this script may use), so that a small machine or one
# kept for a few jobs is not handed more processes than it can start within the tests'
# limits.
# Fails when any shard fails, and when fewer tests ran than the filter lists (a filter
# that matches nothing fails too); prints the lines starting with TABLE_PREFIX (the table
# of outcomes), also kept in <table prefix in lower case>-table.txt in the working folder
# (ctest keeps only the start of a passing test's output), then the output of each failed
# test.
#   run_test_shards.sh SHARDS TABLE_PREFIX BINARY [gtest arguments...]
set -uo pipefail
shards=$1 prefix=$2 binary=$3
shift 3
if [[ $shards =~ ^([1-9][0-9]*)x$ ]]; then
    per_job=${BASH_REMATCH[1]}
    jobs=${QUORVEL_JOBS:-$(nproc)}
    [[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "QUORVEL_JOBS must be a number of jobs above 0, not '$jobs'" >&2; exit 2; }
    shards=$((per_job * jobs))
fi
[[ $shards =~ ^[1-9][0-9]*$ ]] || { echo "the number of shards must be a number above 0 or Nx, not '$shards'" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The shards end with this script, however it ends (ctest's time-out sends TERM).
trap 'kill $(jobs -p) 2>/dev/null; exit 1' TERM INT HUP

# The tests the filter selects, as gtest lists them ("Suite." lines, then "  Name" lines);
# disabled ones are listed but never run.
"$binary" "$@" --gtest_list_tests >"$work/list" 2>&1 || {
    cat "$work/list"
    echo "the tests could not be listed" >&2
    exit 1
}
listed=$(awk '/^[^ ]/ { suite = $1 } /^  [^ ]/ { if (suite !~ /^DISABLED_/ && $1 !~ /^DISABLED_/) n++ } END { print n + 0 }' "$work/list")

pids=()
for ((i = 0; i < shards; ++i)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$binary" "$@" >"$work/shard.$i" 2>&1 &
    pids+=($!)
done
status=0 failed=()
for ((i = 0; i < shards; ++i)); do
    wait "${pids[$i]}" || { status=1; failed+=("$i"); }
done

if [ -n "$prefix" ]; then
    grep -h "^$prefix " "$work"/shard.* | sort >"$work/table"
    cp "$work/table" "${prefix,,}-table.txt"
    cat "$work/table"
fi
passed=$(cat "$work"/shard.* | grep -c '^\[       OK \]')
ran=$(cat "$work"/shard.* | grep -c '^\[ RUN      \]')
echo "$shards shards: $passed tests passed, $ran of the $listed listed ran"
if [ "$ran" -lt "$listed" ] || [ "$listed" -eq 0 ]; then
    echo "only $ran of the $listed tests the filter lists ran" >&2
    status=1
fi
for i in "${failed[@]}"; do
    echo "---- shard $i failed:"
    # Each failed test from its start to its verdict; the whole output when the shard
    # ended without one (a crash or a time-out).
    if grep -q '^\[  FAILED  \]' "$work/shard.$i"; then
        awk '/^\[ RUN      \]/ { block = "" } { block = block $0 "\n" } /^\[  FAILED  \] .* \([0-9]+ ms\)$/ { printf "%s", block }' "$work/shard.$i"
    else
        tail -n 80 "$work/shard.$i"
    fi
done
exit "$status"
