#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command on a virtual screen of its own and ends the screen afterwards. The user
# interface tests run through it: X has one keyboard focus per screen, so test processes
# that share a screen take the focus from each other's windows, and a text editor that
# loses it in the middle of a test commits or closes.
#   tools/own_screen.sh command [arguments...]
set -euo pipefail
dir=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-screen-XXXXXX")
server=""
cleanup() {
    if [ -n "$server" ]; then
        # A screen that does not end on the polite signal within 10 s is ended outright,
        # so a stuck server never holds the test until its time-out.
        kill "$server" 2>/dev/null || true
        for _ in $(seq 100); do
            kill -0 "$server" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
# The server picks a free display number itself and writes it once it accepts clients,
# so processes started side by side never race for the same number. The program draws
# no OpenGL, so the screen goes without GLX.
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset -extension GLX \
    3>"$dir/display" >"$dir/log" 2>&1 &
server=$!
number=""
# Waited for as long as it takes (the test's time-out is the bound); a server that ends
# first closes the pipe, and the read returns empty.
read -r number <"$dir/display" || true
if [ -z "$number" ]; then
    echo "the virtual screen ended before it took clients:" >&2
    cat "$dir/log" >&2
    exit 1
fi
export DISPLAY=:$number
unset XAUTHORITY
status=0
"$@" || status=$?
exit "$status"
