#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The run command as a newcomer uses it: "tools/dev.sh run --local-server" builds the
# program alone, says so, starts it only once the content server answers, and a TERM to
# the command ends the program and the server. Package checks,
# the build tool and the program are stand-ins that record what they were asked.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-devrun-XXXXXX")
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$ROOT/tools/app_waits.sh"
waits_begin

mkdir -p "$WORK/bin" "$WORK/build/src/app"
: >"$WORK/build/build.ninja"
cat >"$WORK/bin/dpkg-query" <<'EOS'
#!/bin/sh
printf 'install ok installed'
EOS
# The build tool; a slow build (while $WORK/slow-build exists) records its id and runs
# until it is ended.
cat >"$WORK/bin/cmake" <<EOS
#!/bin/sh
echo "\$*" >>"$WORK/cmake.log"
if [ -e "$WORK/slow-build" ]; then
    echo \$\$ >"$WORK/build.pid"
    exec sleep 600
fi
EOS
# The program: records whether the server answered when it started and its own id, then
# runs until it is ended.
cat >"$WORK/build/src/app/Quorvel" <<EOS
#!/bin/sh
if curl -fs "\${QUORVEL_WEB_ROOT}_control/ping" >/dev/null 2>&1; then echo answered; else echo silent; fi >"$WORK/app.log"
curl -fs "\${QUORVEL_DOWNLOAD_BASE}HVB/EmulatableModel7_1.lst" >"$WORK/emulatable.lst" 2>/dev/null || true
echo \$\$ >"$WORK/app.pid"
exec sleep 600
EOS
chmod +x "$WORK/bin/"* "$WORK/build/src/app/Quorvel"

running() { [ -r "/proc/$1/stat" ] && [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" != Z ]; }
run_pid="" app_pid="" build_pid=""
cleanup() {
    for p in $app_pid $build_pid $run_pid; do kill -KILL "$p" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT

# On a desktop and without a display (on a virtual screen of its own), the command is
# stopped as a newcomer stops it, by a TERM to the command: the program goes with it.
for display in "${DISPLAY:-:99}" ""; do
    rm -f "$WORK/app.pid" "$WORK/app.log" "$WORK/cmake.log"
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    PATH=$WORK/bin:$PATH QUORVEL_BUILD_DIR=$WORK/build QUORVEL_LOCAL_PORT=$port DISPLAY=$display \
        bash "$ROOT/tools/dev.sh" run --simulated --local-server >"$WORK/run.log" 2>&1 &
    run_pid=$!
    step "the program to start (display '$display')"
    until [ -s "$WORK/app.pid" ]; do
        running "$run_pid" || break
        seen "the command's last line: $(tail -n 1 "$WORK/run.log" 2>/dev/null)"
        sleep 0.1
    done
    [ -s "$WORK/app.pid" ] || { cat "$WORK/run.log" >&2; fail "the program did not start (display '$display')"; }
    app_pid=$(cat "$WORK/app.pid")

    [ -f "$WORK/cmake.log" ] || fail "nothing was built"
    grep -qx -- "--build $WORK/build -j [0-9]* --target Quorvel" "$WORK/cmake.log" ||
        fail "the run command built more than the program: $(cat "$WORK/cmake.log")"
    [ "$(cat "$WORK/app.log" 2>/dev/null)" = answered ] || fail "the program started before the content server answered"
    grep -q "127.0.0.1:$port/download/HVB/" "$WORK/emulatable.lst" ||
        fail "the emulatable-model list does not name the server's port"
    grep -q ":8765/" "$WORK/emulatable.lst" && fail "the emulatable-model list still names port 8765"
    grep -q "first build takes" "$WORK/run.log" || fail "the command does not say what it builds: $(cat "$WORK/run.log")"

    kill -TERM "$run_pid"
    step "the run command and the program to end on TERM (display '$display')"
    while running "$run_pid" || running "$app_pid"; do sleep 0.1; done
    running "$app_pid" && fail "the program runs on after the run command was stopped (display '$display')"
    running "$run_pid" && fail "the run command did not end on TERM"
    wait "$run_pid" 2>/dev/null || true
    curl -fs "http://127.0.0.1:$port/_control/ping" >/dev/null 2>&1 && fail "the content server runs on"
    run_pid="" app_pid=""
done
# Stopped by TERM or HUP while it builds, the command ends at once and the build with it.
: >"$WORK/slow-build"
for signal in TERM HUP; do
    rm -f "$WORK/build.pid" "$WORK/app.pid"
    PATH=$WORK/bin:$PATH QUORVEL_BUILD_DIR=$WORK/build DISPLAY= \
        bash "$ROOT/tools/dev.sh" run --simulated >"$WORK/run.log" 2>&1 &
    run_pid=$!
    step "the build to start"
    until [ -s "$WORK/build.pid" ]; do running "$run_pid" || break; sleep 0.1; done
    [ -s "$WORK/build.pid" ] || { cat "$WORK/run.log" >&2; fail "the build did not start"; }
    build_pid=$(cat "$WORK/build.pid")
    kill -"$signal" "$run_pid"
    step "the run command and the build to end on $signal"
    while running "$run_pid" || running "$build_pid"; do sleep 0.1; done
    running "$run_pid" && fail "the run command did not end on $signal during the build"
    running "$build_pid" && fail "the build runs on after the run command was stopped by $signal"
    wait "$run_pid" 2>/dev/null || true
    [ -s "$WORK/app.pid" ] && fail "the program started although the command was stopped during the build"
    run_pid="" build_pid=""
done
echo "run command test passed"
