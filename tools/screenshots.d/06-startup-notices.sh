# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by tools/screenshots.sh: the start with a damaged clipboard list and a damaged
# IR pool: one notice at a time above the window, the other waiting for its turn; then both
# read and the damaged copies removed.
startup_notices_shots() {
    local documents="$HOME/Documents/KEST Quorvel"
    session_stop_app || true
    mkdir -p "$documents/Clipboard" "$documents/ImpulseResponses"
    head -c 300 /dev/urandom >"$documents/Clipboard/Clips.db"
    head -c 300 /dev/urandom >"$documents/ImpulseResponses/IRPool.db"
    start_app_window
    # The notice in front is a further window of the program's name.
    session_wait_named_windows 2
    shot 06-startup-notices
    xdotool key Escape
    sleep 0.5
    xdotool key Escape
    sleep 0.5
    session_quit_through_file_menu "$APP_PID"
    session_stop_app || true
    rm -rf "$documents/Clipboard" "$documents/ImpulseResponses"
}
startup_notices_shots
