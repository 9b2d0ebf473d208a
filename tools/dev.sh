#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One entry point for a fresh Debian 12 machine: installs what is missing, builds, and
# either starts the program or runs every test.
#   tools/dev.sh run [--simulated] [--local-server]
#   tools/dev.sh test
#   tools/dev.sh build
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${QUORVEL_BUILD_DIR:-$ROOT/build}
FUZZ_BUILD=${QUORVEL_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
FUZZ_SECONDS=${QUORVEL_FUZZ_SECONDS:-$([ -n "${CI:-}" ] && echo 10 || echo 20)}
# Compile jobs, tests and fuzzers side by side: every core unless QUORVEL_JOBS says how many.
JOBS=${QUORVEL_JOBS:-$(nproc)}
[[ $JOBS =~ ^[1-9][0-9]*$ ]] || { echo "QUORVEL_JOBS must be a number of jobs above 0, not '$JOBS'" >&2; exit 2; }
# The tests that start processes side by side (the fault sweep) start as many per job.
export QUORVEL_JOBS=$JOBS

PACKAGES=(build-essential patch cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev lld ccache
    juce-modules-source libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
    xvfb xauth imagemagick xdotool x11-utils openbox xdg-utils fonts-liberation2 fonts-ipafont-gothic python3 curl ca-certificates libwebkit2gtk-4.0-dev)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

configure() { # dir, extra args
    local dir=$1; shift
    if [ ! -f "$dir/build.ninja" ]; then
        echo "Configuring the build tree $dir (once)"
        CC=clang CXX=clang++ cmake -S "$ROOT" -B "$dir" -G Ninja \
            -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >/dev/null
    fi
}

export CCACHE_BASEDIR=$ROOT CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=time_macros
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/quorvel-ccache}
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost

build() { # targets (every target when none is named)
    configure "$BUILD"
    echo "Building ${*:-everything} in $BUILD: the first build takes minutes (about 5 with 8 cores," \
        "15 or more with 2), later ones seconds"
    if [ $# -eq 0 ]; then
        cmake --build "$BUILD" -j "$JOBS"
    else
        cmake --build "$BUILD" -j "$JOBS" --target "$@"
    fi
}

# Waits until the content server on the port answers; false when it ended or never did.
wait_for_server() { # port, pid
    for _ in $(seq 200); do
        curl -fs "http://127.0.0.1:$1/_control/ping" >/dev/null 2>&1 && return 0
        kill -0 "$2" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

running() { # pid: true while it exists and has not ended (a child not yet waited for has)
    [ -r "/proc/$1/stat" ] && [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" != Z ]
}

build_fuzz_tree() {
    configure "$FUZZ_BUILD" -DQUORVEL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$FUZZ_BUILD" -j "$JOBS" --target fuzzers test_device test_editor test_library
}

run_fuzzers() {
    source "$ROOT/fuzz/sanitizer_options.sh"
    build_fuzz_tree
    # The format readers once more, the patch replies racing on the patch list, bursts of
    # edits and selections, and edits while a reconnect clears the list, under
    # AddressSanitizer and UBSan.
    QUORVEL_TEST_TIMING=fast xvfb-run -a -s "-screen 0 1600x1000x24" "$FUZZ_BUILD/tests/device/test_device" --gtest_brief=1 \
        --gtest_filter='PatchData*:PatchBitFields*:ShiftJis*:PatchChunks*:PatchRecord*:EffectModuleFile*:BmpImage*:EffectIcon*:PatchClip*:EffectListFile*:EmulationBackup*:QVPatchRepliesTest.*:QVBurstTest.*:QVEditingPatchRaceTest.*'
    # The installed effects shared between threads.
    QUORVEL_TEST_TIMING=fast xvfb-run -a -s "-screen 0 1600x1000x24" "$FUZZ_BUILD/tests/device/test_device" --gtest_brief=1 \
        --gtest_filter='QVEffectListTest.InstallsWhileAnotherThreadReadsTheList'
    # The tuner tables and views, and views removed while the pedal streams tuner data (on
    # screen: the X libraries, opened at run time, keep their allocations to the end, so
    # leaks are not counted).
    QUORVEL_TEST_TIMING=fast ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 xvfb-run -a -s "-screen 0 1600x1000x24" "$FUZZ_BUILD/tests/editor/test_editor" --gtest_brief=1 --gtest_filter='TunerStreamTest.*:TunerTables.*:TunerViewTest.*'
    # One process each, as ctest runs them: a page test connects the one device of its
    # process, which a second page test in the same process cannot count on.
    local page_test
    for page_test in IRListTest.QuitDuringImportEndsCleanly EffectPageTest.NotificationsForAPageThatIsGoneReachNothing; do
        QUORVEL_TEST_TIMING=fast xvfb-run -a -s "-screen 0 1600x1000x24" "$FUZZ_BUILD/tests/library/test_library" --gtest_brief=1 --gtest_filter="$page_test"
    done
    # Every target must have been built: a fuzzer that is missing would pass unseen.
    local missing=() target name
    for target in "$ROOT"/fuzz/fuzz_*.cpp; do
        name=$(basename "$target" .cpp)
        [ -x "$FUZZ_BUILD/fuzz/$name" ] || missing+=("$name")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "fuzzers not built: ${missing[*]}" >&2
        return 1
    fi
    # Each fuzzer keeps one core busy for its seconds, so as many run side by side as there
    # are cores; one that fails lets the others finish, and the run fails afterwards.
    local work=$FUZZ_BUILD/corpus-run running=0 status=0
    for f in "$FUZZ_BUILD"/fuzz/fuzz_*; do
        [ -x "$f" ] || continue
        if [ "$running" -ge "$JOBS" ]; then
            wait -n || status=1
            running=$((running - 1))
        fi
        fuzz_one "$f" "$work" &
        running=$((running + 1))
    done
    while [ "$running" -gt 0 ]; do
        wait -n || status=1
        running=$((running - 1))
    done
    return "$status"
}

fuzz_one() { # fuzzer, folder of the runs
    local name; name=$(basename "$1"); name=${name#fuzz_}
    rm -rf "${2:?}/$name"; mkdir -p "$2/$name"
    [ -d "$ROOT/fuzz/corpus/$name" ] && cp -r "$ROOT/fuzz/corpus/$name/." "$2/$name/"
    echo "fuzz $name (${FUZZ_SECONDS}s)"
    "$1" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 \
        "$2/$name" >"$2/$name.log" 2>&1 || { echo "fuzz $name failed:"; tail -n 60 "$2/$name.log"; return 1; }
}

cmd=${1:-test}; shift || true
case "$cmd" in
    build)
        install_missing; build ;;
    test)
        install_missing; build
        # The sanitizer tree builds while the unit tests run, at the lowest priority: most
        # tests wait on timers and windows, so it takes the time they leave idle, and it
        # yields the processor whenever a test wants it. Its own group of processes, so
        # that it ends with the script.
        mkdir -p "$FUZZ_BUILD"
        set -m
        (renice -n 19 -p "$BASHPID" >/dev/null; build_fuzz_tree >"$FUZZ_BUILD/build.log" 2>&1) &
        fuzz_build=$!
        set +m
        # The tests and the fuzzers run in a home of their own: what the program and the
        # script tests keep there meets neither the user's files nor those of another
        # test run on the same machine.
        test_home=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-test-home-XXXXXX")
        trap 'kill -- -"$fuzz_build" 2>/dev/null || true; rm -rf "$test_home"' EXIT
        # Ended from outside (ctest's or a load tool's TERM), the sanitizer build goes too.
        trap 'exit 143' TERM INT HUP
        export HOME=$test_home
        unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_DOCUMENTS_DIR
        # A test that fails once fails the run: no retry.
        echo "Running the tests (see the README for the time: about 10 minutes with 8 cores)"
        (cd "$BUILD" && xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure -j "$JOBS" --timeout 300)
        wait "$fuzz_build" || { tail -n 60 "$FUZZ_BUILD/build.log"; echo "the sanitizer tree did not build" >&2; exit 1; }
        run_fuzzers ;;
    run)
        # The program alone: the tests and benchmarks are built by the test command.
        server_pid="" runner="" builder="" pid_file=$(mktemp)
        # However the command ends (the program closed, Ctrl+C, kill -TERM of this script,
        # during the build or after it), the build goes with it, then the program, by its
        # own id (its web child ends with it), then the server.
        finish() {
            local pid
            if [ -n "$builder" ]; then
                kill -TERM -- -"$builder" 2>/dev/null || true
                wait "$builder" 2>/dev/null || true
            fi
            pid=$(cat "$pid_file" 2>/dev/null || true)
            pid=${pid:-$runner}
            if [ -n "$runner" ]; then
                kill -TERM "$pid" 2>/dev/null || true
                for _ in $(seq 100); do running "$runner" || break; sleep 0.1; done
                ! running "$pid" || kill -KILL "$pid" 2>/dev/null || true
                wait "$runner" 2>/dev/null || true
            fi
            [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
            rm -f "$pid_file"
        }
        trap finish EXIT
        trap 'exit 130' INT
        trap 'exit 143' TERM
        trap 'exit 129' HUP
        install_missing
        # In the background and in a process group of its own, so that a signal to this
        # script is taken at once and the whole build (the compilers below it) ends with it.
        set -m
        build Quorvel &
        builder=$!
        set +m
        built=0
        wait "$builder" || built=$?
        builder=""
        [ "$built" -eq 0 ] || exit "$built"
        for a in "$@"; do
            case "$a" in
                --simulated) export QUORVEL_SIMULATED_PEDAL=${QUORVEL_SIMULATED_PEDAL:-guitar} ;;
                --local-server)
                    port=${QUORVEL_LOCAL_PORT:-8765}
                    echo "Starting the local content server on port $port"
                    # The committed lists plus the generated archives, in the build tree.
                    content=$BUILD/content
                    rm -rf "$content"; cp -r "$ROOT/tools/content" "$content"
                    python3 "$ROOT/tools/make_content_fixtures.py" --out "$content" \
                        --base "http://127.0.0.1:$port/download/" >/dev/null
                    python3 "$ROOT/tools/make_emulation_fixtures.py" --out "$content" \
                        --base "http://127.0.0.1:$port/download/" >/dev/null
                    python3 "$ROOT/tools/content_server.py" --port "$port" --root "$content" &
                    server_pid=$!
                    # The program checks the server once at start and would report no
                    # connection if it came first.
                    wait_for_server "$port" "$server_pid" ||
                        { echo "the content server on port $port did not answer" >&2; exit 1; }
                    export QUORVEL_WEB_ROOT=http://127.0.0.1:$port/ QUORVEL_DOWNLOAD_BASE=http://127.0.0.1:$port/download/ ;;
            esac
        done
        app=$BUILD/src/app/Quorvel
        # In the background, so that a signal to this script is taken at once and not only
        # once the program has ended.
        if [ -n "${DISPLAY:-}" ]; then
            "$app" &
            runner=$!
            echo "$runner" >"$pid_file"
        else
            xvfb-run -a -s "-screen 0 1600x1000x24" sh -c 'echo $$ >"$1"; exec "$2"' sh "$pid_file" "$app" &
            runner=$!
        fi
        echo "The program runs: closing it, Ctrl+C here or kill -TERM $$ ends it and the server"
        status=0
        wait "$runner" || status=$?
        runner=""
        exit "$status" ;;
    *) echo "usage: tools/dev.sh run [--simulated] [--local-server] | test | build" >&2; exit 2 ;;
esac
