#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The run command as a newcomer uses it: "tools/dev.sh run --local-server" builds the
# program alone, and starts it only once the content server answers. Package checks,
# the build tool and the program are stand-ins that record what they were asked.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-devrun-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$WORK/bin" "$WORK/build/src/app"
: >"$WORK/build/build.ninja"
cat >"$WORK/bin/dpkg-query" <<'EOS'
#!/bin/sh
printf 'install ok installed'
EOS
cat >"$WORK/bin/cmake" <<EOS
#!/bin/sh
echo "\$*" >>"$WORK/cmake.log"
EOS
# The program: records whether the server answered when it started.
cat >"$WORK/build/src/app/Quorvel" <<EOS
#!/bin/sh
if curl -fs "\${QUORVEL_WEB_ROOT}_control/ping" >/dev/null 2>&1; then echo answered; else echo silent; fi >"$WORK/app.log"
curl -fs "\${QUORVEL_DOWNLOAD_BASE}HVB/EmulatableModel7_1.lst" >"$WORK/emulatable.lst" 2>/dev/null || true
EOS
chmod +x "$WORK/bin/"* "$WORK/build/src/app/Quorvel"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
PATH=$WORK/bin:$PATH QUORVEL_BUILD_DIR=$WORK/build QUORVEL_LOCAL_PORT=$port DISPLAY=${DISPLAY:-:99} \
    bash "$ROOT/tools/dev.sh" run --simulated --local-server >"$WORK/run.log" 2>&1 ||
    { cat "$WORK/run.log" >&2; fail "the run command failed"; }

[ -f "$WORK/cmake.log" ] || fail "nothing was built"
grep -qx -- "--build $WORK/build -j [0-9]* --target Quorvel" "$WORK/cmake.log" ||
    fail "the run command built more than the program: $(cat "$WORK/cmake.log")"
[ "$(cat "$WORK/app.log" 2>/dev/null)" = answered ] || fail "the program started before the content server answered"
grep -q "127.0.0.1:$port/download/HVB/" "$WORK/emulatable.lst" ||
    fail "the emulatable-model list does not name the server's port"
grep -q ":8765/" "$WORK/emulatable.lst" && fail "the emulatable-model list still names port 8765"
echo "run command test passed"
