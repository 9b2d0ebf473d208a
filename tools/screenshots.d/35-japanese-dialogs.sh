# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by tools/screenshots.sh: in Japanese (as the preferences dialog stores it), the
# device settings dialog of the emulator pedal, the effect pool's info panel with its
# "Load to Device" button, and the editor page with the guitar pedal.

japanese_dialogs_start() { # pedal model
    export QUORVEL_SIMULATED_PEDAL=$1
    start_app_connected
}

japanese_dialogs_shots() {
    local settings="$HOME/.config/KEST Quorvel/KEST Quorvel.settings"
    session_stop_app || true
    [ -f "$settings" ] && sed -i 's/name="language" val="[^"]*"/name="language" val="ja"/' "$settings"

    # "Device Settings...", the third item of "Edit" (its Japanese title sits about 120
    # pixels in) while the emulator pedal is connected.
    japanese_dialogs_start emulator
    xdotool mousemove $((X + 120)) $((Y + 10)) click 1
    sleep 0.5
    xdotool mousemove $((X + 120 + 30)) $((Y + 34 + 2 * ${MENU_ITEM_HEIGHT:-22})) click 1
    sleep 0.5
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 20))
    sleep 1
    shot 35-device-settings-japanese
    xdotool key Escape
    sleep 0.3

    # The effect page, shown at start: MOD, the pool's second group here, opened and its
    # last effect (one not on the pedal) selected, which the info panel then shows.
    # The group opens by its triangle (the keys go elsewhere after the closed dialog).
    local pool_x=$((X + 1060)) pool_row0=$((Y + 170))
    xdotool mousemove $((X + 1029)) $((pool_row0 + 26 + 13)) click 1
    sleep 0.3
    xdotool mousemove "$pool_x" $((pool_row0 + 2 * 26 + 13)) click 1
    xdotool key End
    sleep 0.5
    shot 36-effect-info-japanese
    session_quit_through_file_menu "$APP_PID"
    session_stop_app || true

    # The editor page, the fourth of the guitar pedal's five tabs, at the default size.
    japanese_dialogs_start guitar
    session_open_tab 3 || { echo "the editor tab did not open" >&2; exit 1; }
    sleep 3
    xdotool mousemove $((X + 20)) $((Y + 122 + 110))
    shot 37-editor-japanese
    session_quit_through_file_menu "$APP_PID"
    session_stop_app || true

    [ -f "$settings" ] && sed -i 's/name="language" val="[^"]*"/name="language" val="en"/' "$settings"
    export QUORVEL_SIMULATED_PEDAL=guitar
}

japanese_dialogs_shots
