# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by tools/screenshots.sh: in Japanese, the editor page's "Save Changes" dialog
# after an edit (the level knob turned, then SAVE), the IR page and the news page.
japanese_pages_shots() {
    local settings="$HOME/.config/KEST Quorvel/KEST Quorvel.settings"
    session_stop_app || true
    [ -f "$settings" ] && sed -i 's/name="language" val="[^"]*"/name="language" val="ja"/' "$settings"
    export QUORVEL_SIMULATED_PEDAL=guitar
    start_app_connected

    # The editor tab; the page starts below the menu bar (24) and the navigation bar (98).
    session_open_tab 3 || { echo "the editor tab did not open" >&2; exit 1; }
    sleep 3
    local py=$((Y + 122)) b=$((X + WIDTH / 2))
    # The level knob (54 x 64 at b + 352, 36) dragged up, then SAVE (34 x 54 at b + 446, 36).
    xdotool mousemove $((b + 379)) $((py + 68)) mousedown 1
    for dy in 4 10 20 30 40; do
        xdotool mousemove $((b + 379)) $((py + 68 - dy))
        sleep 0.05
    done
    xdotool mouseup 1
    sleep 0.5
    xdotool mousemove $((b + 463)) $((py + 63)) click 1
    sleep 1
    shot 38-save-changes-japanese
    xdotool key Escape
    sleep 0.5

    # The IR tab (the third of the guitar pedal's five), then the news tab.
    session_open_tab 2 || { echo "the IR tab did not open" >&2; exit 1; }
    sleep 2
    shot 38-ir-page-japanese
    session_open_tab 4 || { echo "the news tab did not open" >&2; exit 1; }
    sleep 6
    shot 38-news-page-japanese

    session_quit_through_file_menu "$APP_PID"
    session_stop_app || true
    [ -f "$settings" ] && sed -i 's/name="language" val="[^"]*"/name="language" val="en"/' "$settings"
}
japanese_pages_shots
