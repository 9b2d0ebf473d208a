# SPDX-License-Identifier: GPL-3.0-or-later
# The shell's own views: the program in Japanese (the shipped translation, chosen as the
# preferences dialog stores it), with a pedal that answers but refuses a step of the
# connect, so the status and the one failed-connect notice show; then the File menu.
settings="$HOME/.config/KEST Quorvel/KEST Quorvel.settings"
[ -f "$settings" ] && sed -i 's/name="language" val="[^"]*"/name="language" val="ja"/' "$settings"
export QUORVEL_SIMULATED_PEDAL_REFUSE=sync
session_start_app
unset QUORVEL_SIMULATED_PEDAL_REFUSE
session_wait_window >/dev/null || { echo "shell: no window" >&2; exit 1; }
window_geometry '^KEST Quorvel$' || { echo "shell: no window geometry" >&2; exit 1; }
# The notice is a second window of the program's name.
session_wait_named_windows 2
shot 50-shell-japanese-connect-failed
xdotool key Escape
sleep 0.5
shot 51-shell-japanese-status
xdotool mousemove $((X + 20)) $((Y + 10)) click 1
shot 52-shell-japanese-file-menu
xdotool key Escape
sleep 0.3
session_quit_through_file_menu "$APP_PID"
session_stop_app || true
[ -f "$settings" ] && sed -i 's/name="language" val="[^"]*"/name="language" val="en"/' "$settings"
