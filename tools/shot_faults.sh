# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by tools/screenshots.sh: what every screenshot of the program must show.
# What a shot is for, checked on it: every window of the screen whole on it, none under
# the main window (whose modal state would then take the clicks of a dialog nobody sees),
# and the main window's page painted (a page that paints nothing leaves its area in one
# colour or nearly so). Prints what is wrong; true when nothing is.
shot_faults() { # image
    local id info viewable name left top width height main="" screen_w screen_h faults=""
    screen_w=$(xwininfo -root | awk -F': *' '/^ +Width/ {print $2}')
    screen_h=$(xwininfo -root | awk -F': *' '/^ +Height/ {print $2}')
    # The screen's top-level windows, the top of the stack first.
    for id in $(xwininfo -root -children | awk '$1 ~ /^0x/ {print $1}'); do
        info=$(xwininfo -id "$id" 2>/dev/null) || continue
        viewable=$(awk -F': *' '/Map State/ {print $2}' <<<"$info")
        left=$(awk -F': *' '/Absolute upper-left X/ {print $2}' <<<"$info")
        top=$(awk -F': *' '/Absolute upper-left Y/ {print $2}' <<<"$info")
        width=$(awk -F': *' '/^ +Width/ {print $2}' <<<"$info")
        height=$(awk -F': *' '/^ +Height/ {print $2}' <<<"$info")
        # Helper windows of a few pixels show nothing.
        [ "$viewable" = IsViewable ] && [ "$width" -ge 20 ] && [ "$height" -ge 20 ] || continue
        if [ "$left" -lt 0 ] || [ "$top" -lt 0 ] || [ $((left + width)) -gt "$screen_w" ] ||
            [ $((top + height)) -gt "$screen_h" ]; then
            faults+="window $id (${width}x${height}+$left+$top) is cut off by the screen's edge; "
        fi
        name=$(sed -n 's/^xwininfo: Window id: [^ ]* "\(.*\)"$/\1/p' <<<"$info")
        if [ -n "$main" ]; then
            faults+="window $id \"$name\" (${width}x${height}+$left+$top) lies under the main window; "
        elif [ "$name" = "KEST Quorvel" ] && [ "$width" -ge 800 ] && [ "$height" -ge 400 ]; then
            main="${width}x$((height - 124))+$left+$((top + 124))"
        fi
    done
    # The page: below the menu bar (24) and the tab bar (about 100).
    if [ -n "$main" ]; then
        local colours
        colours=$(convert "$1" -crop "$main" +repage -format %k info:)
        [ "$colours" -ge 4 ] || faults+="the page shows $colours colours: it is blank; "
    fi
    [ -z "$faults" ] || { echo "$faults"; return 1; }
}
