# SPDX-License-Identifier: GPL-3.0-or-later
# ---- Effect page: the list beside the pool, a group open, the info panel, properties -----
# Sourced by tools/screenshots.sh. The effect page is the first tab and the one shown at
# start. The window is 1280 x 700; the pool is the rightmost 256 pixels, its 26-pixel
# items start below its title, the list's 56-pixel rows below its header.

effect_page_shots() {
    # Each written piece of a module answered a little later, so a load can be watched.
    QUORVEL_SIMULATED_PEDAL_WRITE_PACE_MS=500 start_app_connected
    session_open_tab 0 || { echo "the effect tab did not open" >&2; exit 1; }
    sleep 1

    local pool_x=$((X + 1060)) pool_row0=$((Y + 170)) list_x=$((X + 300)) list_row0=$((Y + 157))
    # Groups by category: DYNAMICS, DRIVE, MOD, DELAY, REVERB, IR. The IR group's
    # effects are the pedal's first IR slots; MOD's are installed.
    xdotool mousemove "$pool_x" $((pool_row0 + 5 * 26 + 13)) click 1
    xdotool key Right
    sleep 0.3
    xdotool mousemove "$pool_x" $((pool_row0 + 2 * 26 + 13)) click 1
    xdotool key Right
    sleep 0.3
    # MOD now holds three effects, so IR and its first effect moved down by three.
    xdotool mousemove "$pool_x" $((pool_row0 + 9 * 26 + 13)) click 1
    sleep 0.5
    shot 20-effect-page

    xdotool mousemove "$list_x" $((list_row0 + 28)) click --repeat 2 --delay 80 1
    sleep 0.5
    shot 21-effect-properties
    xdotool key Escape
    sleep 0.3

    # Chorus (the third row) deleted through its menu ("Delete from Device", the second
    # item) and the question's OK; then dragged back from the pool onto the list, which
    # loads it while the busy notice shows.
    xdotool mousemove "$list_x" $((list_row0 + 2 * 56 + 28)) click 3
    sleep 0.5
    xdotool mousemove $((list_x + 40)) $((list_row0 + 2 * 56 + 28 + 8 + 22 + 11)) click 1
    sleep 1
    xdotool key Return
    sleep 5
    shot 22-effect-deleted
    xdotool mousemove "$pool_x" $((pool_row0 + 3 * 26 + 13)) mousedown 1
    for step in 1 2 3 4 5 6 7 8; do
        xdotool mousemove $((pool_x - step * 80)) $((pool_row0 + 3 * 26 + 13 + step * 10))
        sleep 0.05
    done
    xdotool mouseup 1
    sleep 0.2
    shot 23-effect-loading
    sleep 8
    shot 24-effect-loaded
    session_quit_through_file_menu "$APP_PID"
    session_stop_app || true
}
effect_page_shots
