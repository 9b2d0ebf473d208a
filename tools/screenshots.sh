#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Screenshots of the program on a virtual screen, with the simulated pedal and the local
# content server, into <build dir>/screenshots/ (one PNG per view, named by step).
#   tools/screenshots.sh [build dir]            (default: build)
set -euo pipefail
BUILD=${1:-build}
source "$(dirname "$0")/app_session.sh"
source "$(dirname "$0")/shot_faults.sh"
session_on_own_screen QUORVEL_SHOTS_INNER "1600x1000x24 -noreset" "$@"
session_begin "$BUILD"
trap session_end EXIT
OUT=$SESSION_BUILD/screenshots
rm -rf "$OUT"
mkdir -p "$OUT"

# The screen into <name>.png once what it shows holds (a window or page painted late is
# waited for; the time-out tells the faults of a shot that never holds).
shot() { # name
    local faults=""
    step "shot $1 to show no fault"
    sleep 0.5
    until import -window root "$OUT/$1.png" && faults=$(shot_faults "$OUT/$1.png"); do
        seen "$faults"
        sleep 0.5
    done
    echo "$OUT/$1.png"
}

# The geometry (X, Y, WIDTH, HEIGHT) of the first window of that name that answers: a
# name may also belong to a helper window that is gone by the time it is asked.
window_geometry() { # name
    local id
    for id in $(xdotool search --name "$1" 2>/dev/null); do
        if geometry=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null); then
            eval "$geometry"
            return 0
        fi
    done
    return 1
}

# Starts the program (its arguments) and waits for its window: its id in window, its
# geometry in X, Y, WIDTH and HEIGHT.
start_app_window() {
    session_start_app "$@"
    window=$(session_wait_window) || { echo "no window" >&2; exit 1; }
    window_geometry '^KEST Quorvel$' || { echo "no window geometry" >&2; exit 1; }
}

# start_app_window, and then until the pedal is connected.
start_app_connected() {
    start_app_window "$@"
    session_wait_connected "$OUT/.probe.png"
}

export QUORVEL_SIMULATED_PEDAL=${QUORVEL_SIMULATED_PEDAL:-guitar}
session_start_server
start_app_window
shot 01-start

session_wait_connected "$OUT/.probe.png"
# The bar holds the connected pedal's five tabs once the first of them is chosen there.
session_open_tab 0 || { echo "the effect tab of the connected pedal did not show" >&2; exit 1; }
shot 02-connected

# The three menus, each opened from the menu bar and closed again with Escape.
menu_x=(20 62 110)
for i in 0 1 2; do
    xdotool mousemove $((X + menu_x[i])) $((Y + 10)) click 1
    shot "03-menu-$((i + 1))"
    xdotool key Escape
    sleep 0.3
done

# Each page tab (the guitar pedal shows the IR tab): below the 24-pixel menu bar, the
# 72-pixel tabs start at width / 2 - 260, 112 pixels apart.
tab_names=(effect patch ir editor news)
for i in 0 1 2 3 4; do
    session_open_tab "$i" || { echo "the ${tab_names[i]} tab did not open" >&2; exit 1; }
    sleep 1
    shot "04-tab-${tab_names[i]}"
done
session_open_tab 0 || { echo "the effect tab did not open" >&2; exit 1; }
sleep 0.5

# The preferences (Ctrl + ",") and the about box (third item of "Help").
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
xdotool key ctrl+comma
shot 05-preferences
xdotool key Escape
sleep 0.3
xdotool mousemove $((X + menu_x[2])) $((Y + 10)) click 1
sleep 0.5
xdotool mousemove $((X + menu_x[2] + 30)) $((Y + 34 + 2 * ${MENU_ITEM_HEIGHT:-22})) click 1
# Off the closed menu, as a hand on the mouse would go: on this bare X server the
# window under a closed menu is redrawn only at the next pointer event.
sleep 0.5
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 20))
sleep 1
shot 06-about
xdotool key Escape
sleep 0.3

session_quit_through_file_menu "$APP_PID"

# The firmware dialog: the server now lists newer firmware for the guitar pedal that the
# program installs itself; the simulated pedal restarts on it afterwards.
content=$SESSION_DIR/content
python3 "$SESSION_ROOT/tools/offer_firmware.py" "$content" 200000
export QUORVEL_SIMULATED_PEDAL_UPDATED_FIRMWARE=9.00
# The simulated pedal answers each written piece of the update a little later, so the
# update runs for some seconds and its progress can be seen.
export QUORVEL_SIMULATED_PEDAL_WRITE_PACE_MS=60
start_app_window
# The update starts once the pedal is found (about 10 s), then writes its file: the
# dialog shows "Updating..." with the bar (done part 0x2191af, the rest 0x1e6186).
step "the firmware dialog to show a running update"
while :; do
    if window_geometry '^Firmware Updater$'; then
        import -window root "$OUT/.probe.png"
        bar=$(count_colour "$OUT/.probe.png" "${WIDTH}x${HEIGHT}+${X}+${Y}" "#1e6186")
        seen "the dialog with $bar pixels of the bar"
        [ "$bar" -gt 200 ] && break
    fi
    sleep 0.5
done
rm -f "$OUT/.probe.png"
sleep 1
shot 07-firmware-updating
# Written, "Updater Done", then the pedal restarts (its ports go for a few seconds) and
# connects again on the new version while the dialog waits for its "OK".
step "the firmware dialog's bar to go at the update's end"
while :; do
    import -window root "$OUT/.probe.png"
    bar=$(count_colour "$OUT/.probe.png" "${WIDTH}x${HEIGHT}+${X}+${Y}" "#1e6186")
    seen "$bar pixels of the bar"
    [ "$bar" -eq 0 ] && break
    sleep 0.5
done
rm -f "$OUT/.probe.png"
sleep 1
shot 08-firmware-done
sleep 12
shot 09-firmware-reconnected

# ---- Patch page: the list, the pool holding groups, the patch dialogs ---------------------
# The patch page's own shots, with a fresh pedal (no firmware update pending). The pool's
# groups come the way a user's old pool does: patch files exported from the pedal by
# "Backup All" are laid out as the old pool's group folders, which the next start imports.


patch_page_start() {
    start_app_connected
    session_open_tab 1 || { echo "the patch tab did not open" >&2; exit 1; }
    sleep 1
}

patch_page_quit() {
    session_quit_through_file_menu "$APP_PID"
    session_stop_app || true
}

patch_page_shots() {
    session_stop_app || true
    unset QUORVEL_SIMULATED_PEDAL_UPDATED_FIRMWARE
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
    rm -rf "$SESSION_DIR/content"
    session_start_server

    patch_page_start
    # The window is 1280 x 700; the page's rows, pool items and button sit at fixed places.
    local pool_x=$((X + 1028)) pool_row0=$((Y + 170)) list_x=$((X + 220)) list_row0=$((Y + 157))
    xdotool mousemove $((X + 1006)) $((Y + 679)) click 1 # "Backup All"
    local patches="$HOME/Documents/KEST Quorvel/Patches"
    # The backup writes one file a patch, slower on a loaded machine: wait until the
    # files used below are there and no more are coming.
    # A click that came while the page still took none is given again.
    local count=-1 now i=0
    step "Backup All to write the patch files"
    while :; do
        i=$((i + 1))
        now=$(find "$patches" -name '*.kptc' 2>/dev/null | wc -l)
        seen "$now patch files"
        if compgen -G "$patches/Patch 020-*.kptc" >/dev/null && [ "$now" -eq "$count" ]; then break; fi
        if [ "$now" -eq 0 ] && [ $((i % 60)) -eq 0 ]; then
            xdotool mousemove $((X + 1006)) $((Y + 679)) click 1
        fi
        count=$now
        sleep 0.5
    done
    patch_page_quit

    local legacy="$HOME/.local/share/KEST Quorvel/FromPC/PatchPool"
    mkdir -p "$legacy/PatchGroup/Clean Tones" "$legacy/PatchGroup/Leads"
    cp "$patches"/Patch\ 00[1-4]-*.kptc "$legacy/PatchGroup/Clean Tones/"
    cp "$patches"/Patch\ 01[0-5]-*.kptc "$legacy/PatchGroup/Leads/"
    cp "$patches"/Patch\ 020-*.kptc "$legacy/"

    patch_page_start
    # Pool items are 26 pixels high: the backup, "Clean Tones" (opened), its 4 patches,
    # "Leads", the single patch.
    xdotool mousemove $((pool_x)) $((pool_row0 + 26 + 13)) click 1
    sleep 0.3
    xdotool mousemove $((list_x)) $((list_row0 + 3 * 56 + 28)) click 1
    shot 10-patch-page-pool-groups

    xdotool mousemove $((pool_x + 60)) $((pool_row0 + 6 * 26 + 13)) click --repeat 2 --delay 80 1
    shot 11-patch-group-properties
    xdotool key Escape
    sleep 0.3
    xdotool mousemove $((pool_x + 60)) $((pool_row0 + 2 * 26 + 13)) click --repeat 2 --delay 80 1
    shot 12-pool-patch-properties
    xdotool key Escape
    sleep 0.3
    xdotool mousemove $((list_x)) $((list_row0 + 5 * 56 + 28)) click 3
    shot 13-patch-list-menu
    xdotool key Up Return # the menu's last entry, "Properties..."
    sleep 0.5
    shot 14-patch-list-properties
    xdotool key Escape
    sleep 0.3
    patch_page_quit
}
patch_page_shots

# ---- Each further page's own shots -------------------------------------------------------
# One file a page in tools/screenshots.d/, run in name order with this session's helpers
# (shot, window_geometry, session_*); each starts and quits the program itself.
for part in "$(dirname "$0")"/screenshots.d/*.sh; do
    [ -f "$part" ] || continue
    # shellcheck source=/dev/null
    source "$part"
done
