# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by tools/screenshots.sh: the editor page on a patch with a double-width effect
# and a missing one, its pedals at full width, the effect picker, the delete and clip
# modes, and the page at the smallest window.

editor_shots() {
    session_stop_app || true
    # Patch 4 of the simulated pedal: a double-width chorus, two effects, and a last one
    # the pedal reports missing; the pedal starts on it.
    export QUORVEL_SIMULATED_PEDAL_SHOWCASE_PATCH=3
    start_app_connected
    # The editor tab, the fourth of the five.
    session_open_tab 3 || { echo "the editor tab did not open" >&2; exit 1; }
    sleep 3
    # The page starts below the menu bar (24) and the navigation bar (98).
    local px=$X py=$((Y + 122)) b=$((WIDTH / 2))
    xdotool mousemove $((px + 20)) $((py + 110))
    shot 30-editor-page

    # The pedals at full width, the band scrolling.
    xdotool mousemove $((px + WIDTH - 23)) $((py + 400 - 27)) click 1
    sleep 1
    xdotool mousemove $((px + 20)) $((py + 110))
    shot 31-editor-full-width-pedals

    # The effect picker from the TYPE field of the third pedal (the first is the
    # double-width effect's left half): pedals are 260 px apart from x = 16.
    xdotool mousemove $((px + 16 + 2 * 260 + 130)) $((py + 120 + 11)) click 1
    sleep 1.5
    shot 32-editor-picker
    xdotool key Escape
    sleep 0.5
    xdotool mousemove $((px + WIDTH - 23)) $((py + 400 - 27)) click 1
    sleep 0.5

    # Delete mode, the pointer over the second slot of the chain.
    xdotool mousemove $((px + b - 524 + 17)) $((py + 63)) click 1
    sleep 0.3
    xdotool mousemove $((px + b - 176 + 200)) $((py + 62))
    sleep 0.5
    shot 33-editor-delete-mode
    xdotool mousemove $((px + b - 524 + 17)) $((py + 63)) click 1
    sleep 0.3

    # Clip mode: the first slot picked with the mouse, then the selection's right end
    # dragged over the next two (the simulated pedal's icons are small: the chain's
    # first slot starts about 61 px into the strip, slots 16 px wide).
    xdotool mousemove $((px + b - 477 + 17)) $((py + 63)) click 1
    sleep 0.5
    local first=$((px + b - 176 + 61))
    xdotool mousemove $((first + 6)) $((py + 62)) mousedown 1
    xdotool mousemove $((first + 8)) $((py + 62))
    sleep 0.1
    xdotool mousemove $((px + 20)) $((py + 110)) mouseup 1
    sleep 0.3
    xdotool mousemove $((first + 16)) $((py + 62)) mousedown 1
    for dx in 20 26 32 38 42; do
        xdotool mousemove $((first + dx)) $((py + 62))
        sleep 0.1
    done
    sleep 0.5
    shot 34-editor-clip-mode
    # Let go outside the strip, then leave clip mode with its button.
    xdotool mousemove $((px + 20)) $((py + 110)) mouseup 1
    sleep 0.5
    xdotool mousemove $((px + b - 477 + 17)) $((py + 63)) click 1
    sleep 0.5

    # The smallest window the program allows.
    xdotool windowsize "$window" 1140 640
    sleep 1.5
    window_geometry '^KEST Quorvel$' || true
    xdotool mousemove $((X + 20)) $((Y + 122 + 110))
    shot 35-editor-minimum-window

    session_quit_through_file_menu "$APP_PID"
    session_stop_app || true
    unset QUORVEL_SIMULATED_PEDAL_SHOWCASE_PATCH
}
editor_shots
