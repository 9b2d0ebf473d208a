# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by tools/screenshots.sh: the clipboard with rows and the colour tuner (guitar
# pedal), then the device settings dialog and the black-and-white tuner (emulator pedal).

# Clip files and their list, as the program keeps them, in the clipboard folder.
clipboard_tuner_seed() {
    PYTHONPATH="$SESSION_ROOT/tools" python3 - "$HOME/Documents/KEST Quorvel/Clipboard" <<'PY'
import os, sys
from clip_file import clip
from value_tree_stream import count, number, text
folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)

clips = [
    ("Clip 1_1700000000001.kpcd", clip("Crunch", [0x01000010, 0x02000020])),
    ("Clip 2_1700000000002.kpcd", clip("Ambient", [0x05000040, 0x08000060, 0x07000050])),
    ("Song_1700000000003.kpcd", clip("Lost FX", [0x02000020, -1])),
    ("Clip 4_1700000000004.kpcd", clip("Other amp", [0x01000010], model_mask=1 << 5)),
]
items = b""
for filename, data in clips:
    with open(os.path.join(folder, filename), "wb") as f:
        f.write(data)
    items += b"ClipboardItem\0" + count(2) + b"filename\0" + text(filename)
    items += b"usage\0" + number(data[22]) + count(0)
with open(os.path.join(folder, "Clips.db"), "wb") as f:
    f.write(b"root\0" + count(0) + count(len(clips)) + items)
PY
}

clipboard_tuner_start() { # pedal model
    export QUORVEL_SIMULATED_PEDAL=$1
    start_app_connected
}

# The editor tab: the fourth of five tabs, or the third of four without the IR tab (the
# emulator pedal); the tabs are 112 pixels apart and centred.
clipboard_tuner_editor_tab() { # tab count
    local first=$((WIDTH / 2 - 260 + (5 - $1) * 56))
    xdotool mousemove $((X + first + 112 * ($1 - 2) + 36)) $((Y + 24 + 60)) click 1
    sleep 3
}

# The TUNER button of the editor page: (W / 2 + 536, 36, 34, 54) below the menu bar and
# the 98-pixel navigation bar. The simulated pedal answers with its tuner and a note.
clipboard_tuner_press_tuner() {
    xdotool mousemove $((X + WIDTH / 2 + 553)) $((Y + 24 + 98 + 63)) click 1
    sleep 2
}

clipboard_tuner_quit() {
    session_quit_through_file_menu "$APP_PID"
    session_stop_app || true
}

clipboard_tuner_shots() {
    session_stop_app || true
    rm -rf "$HOME/Documents/KEST Quorvel/Clipboard"
    clipboard_tuner_seed

    clipboard_tuner_start guitar
    clipboard_tuner_editor_tab 5
    shot 31-clipboard-rows
    # The last rows: a clip with a missing effect and one made on another model.
    xdotool mousemove $((X + WIDTH - 200)) $((Y + HEIGHT - 60)) click 5 click 5 click 5
    sleep 0.5
    shot 31-clipboard-rows-scrolled
    clipboard_tuner_press_tuner
    shot 32-tuner-colour
    clipboard_tuner_press_tuner # any button only asks the pedal to leave its tuner
    clipboard_tuner_quit

    # The emulatable models' list names the session's own server.
    sed -i "s|http://127.0.0.1:8765/download/|$QUORVEL_DOWNLOAD_BASE|g" "$SESSION_DIR/content/HVB/EmulatableModel7_1.lst"
    clipboard_tuner_start emulator
    clipboard_tuner_editor_tab 4
    clipboard_tuner_press_tuner
    shot 33-tuner-black-and-white
    clipboard_tuner_press_tuner
    # "Device Settings...", the third item of "Edit" while the emulator pedal is connected.
    xdotool mousemove $((X + 62)) $((Y + 10)) click 1
    sleep 0.5
    xdotool mousemove $((X + 62 + 30)) $((Y + 34 + 2 * ${MENU_ITEM_HEIGHT:-22})) click 1
    sleep 0.5
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 20))
    sleep 1
    shot 34-device-settings
    xdotool key Escape
    sleep 0.3
    clipboard_tuner_quit
    export QUORVEL_SIMULATED_PEDAL=guitar
}

clipboard_tuner_shots
