#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Waits of the script tests. Each waits for what it waits for (a helper that answers, a
# window, a state on the screen), however long a busy machine takes; the test's own
# time-out is the only bound. ctest ends a test past its time-out with SIGKILL, which a
# script cannot answer and which leaves no word in the log, so the script ends itself a
# little before it, on a TERM (also one sent by hand), and says which step it was at and
# the last state it saw there. Source it and call waits_begin first.
#   QUORVEL_SCRIPT_TIMEOUT  the test's time-out in seconds (set by its ctest entry)

WAIT_STEP="starting"
WAIT_SEEN=""

waits_begin() {
    trap 'waits_ended_at_time_out' TERM INT
    local limit=${QUORVEL_SCRIPT_TIMEOUT:-}
    [[ $limit =~ ^[0-9]+$ ]] || return 0
    # Ended a few seconds before ctest's limit, so that the word and the clean-up fit.
    local margin=$((limit / 20 > 10 ? limit / 20 : 10)) script=$$
    local deadline=$(($(date +%s) + limit - margin))
    # Ends with the script; its own output goes nowhere, so ctest never waits for it.
    (
        while kill -0 "$script" 2>/dev/null; do
            if [ "$(date +%s)" -ge "$deadline" ]; then
                kill -TERM "$script" 2>/dev/null
                exit 0
            fi
            sleep 1
        done
    ) </dev/null >/dev/null 2>&1 &
}

waits_ended_at_time_out() {
    trap - TERM INT
    echo "TIMED OUT at step: $WAIT_STEP; last seen: ${WAIT_SEEN:-nothing yet}" >&2
    exit 124
}

# The step the script is at, as the time-out tells it.
step() {
    WAIT_STEP=$*
    WAIT_SEEN=""
}

# What the step last saw, as the time-out tells it.
seen() {
    WAIT_SEEN=$*
}

# Waits until the command holds, looking ten times a second.
until_true() { # command...
    until "$@"; do
        sleep 0.1
    done
}
