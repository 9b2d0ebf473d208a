#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The test command hides no failure: ctest runs each test once (no retry), and a sanitizer
# tree that built fewer fuzzers than fuzz/ has targets fails the run. Package checks, the
# build tool, the virtual screen (and so ctest and the test programs) and the fuzzers are
# stand-ins that record what they were asked.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-devtest-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# The defaults are under test: not the jobs this test itself was run with.
unset QUORVEL_JOBS

mkdir -p "$WORK/bin" "$WORK/build" "$WORK/build-fuzz/fuzz"
: >"$WORK/build/build.ninja"
: >"$WORK/build-fuzz/build.ninja"
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$WORK/bin/dpkg-query"
printf '#!/bin/sh\nexit 0\n' >"$WORK/bin/cmake"
printf '#!/bin/sh\necho "$* (jobs $QUORVEL_JOBS) (home $HOME)" >>"%s/screen.log"\n' "$WORK" >"$WORK/bin/xvfb-run"
chmod +x "$WORK/bin/"*
targets=()
for source in "$ROOT"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
[ ${#targets[@]} -gt 1 ] || fail "no fuzz targets found"

run_test_command() {
    : >"$WORK/screen.log"
    PATH=$WORK/bin:$PATH QUORVEL_BUILD_DIR=$WORK/build QUORVEL_FUZZ_BUILD_DIR=$WORK/build-fuzz \
        QUORVEL_FUZZ_SECONDS=1 bash "$ROOT/tools/dev.sh" test >"$WORK/test.log" 2>&1
}

# Every fuzzer built: the run passes, and ctest was asked once, without a retry.
for name in "${targets[@]}"; do
    printf '#!/bin/sh\nexit 0\n' >"$WORK/build-fuzz/fuzz/$name"
    chmod +x "$WORK/build-fuzz/fuzz/$name"
done
run_test_command || { cat "$WORK/test.log" >&2; fail "the test command failed with every fuzzer built"; }
grep -q "ctest " "$WORK/screen.log" || fail "ctest was not run: $(cat "$WORK/screen.log")"
grep "ctest " "$WORK/screen.log" | grep -q -- "--repeat" && fail "ctest retries failed tests: $(grep ctest "$WORK/screen.log")"
grep "ctest " "$WORK/screen.log" | grep -q -- "-j $(nproc) .*(jobs $(nproc))" ||
    fail "ctest and its tests are not given a job per core: $(grep ctest "$WORK/screen.log")"
for name in "${targets[@]}"; do
    grep -q "fuzz ${name#fuzz_} " "$WORK/test.log" || fail "$name was not run"
done
# The tests run in a home of their own, gone afterwards: two test runs on one machine
# never meet in the user's folders.
test_home=$(sed -n 's/.*(home \(.*\))$/\1/p' "$WORK/screen.log" | sort -u)
[ "$(echo "$test_home" | wc -l)" -eq 1 ] && [ -n "$test_home" ] && [ "$test_home" != "$HOME" ] ||
    fail "the tests did not run in one home of their own: $(cat "$WORK/screen.log")"
[ -e "$test_home" ] && fail "the tests' home $test_home was left behind"

# QUORVEL_JOBS chooses how many tests run side by side; a value that is no number of jobs
# stops the command before it builds or runs anything.
QUORVEL_JOBS=3 run_test_command || { cat "$WORK/test.log" >&2; fail "the test command failed with QUORVEL_JOBS=3"; }
grep "ctest " "$WORK/screen.log" | grep -q -- "-j 3 .*(jobs 3)" || fail "QUORVEL_JOBS=3 not taken: $(grep ctest "$WORK/screen.log")"
for jobs in 0 many; do
    QUORVEL_JOBS=$jobs run_test_command && fail "QUORVEL_JOBS=$jobs was taken"
    [ -s "$WORK/screen.log" ] && fail "QUORVEL_JOBS=$jobs ran tests"
    grep -q "QUORVEL_JOBS" "$WORK/test.log" || fail "QUORVEL_JOBS=$jobs not named: $(cat "$WORK/test.log")"
done

# One fuzzer missing from the tree: the run fails and names it.
rm "$WORK/build-fuzz/fuzz/${targets[1]}"
run_test_command && fail "a fuzz tree without ${targets[1]} passed"
grep -q "${targets[1]}" "$WORK/test.log" || fail "the missing fuzzer is not named: $(tail -n 5 "$WORK/test.log")"
echo "test command test passed"
