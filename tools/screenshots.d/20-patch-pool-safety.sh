# shellcheck shell=bash
# Patch pool: an entry whose file is gone is marked in the tree, and a database that cannot
# be read is kept aside with a word to the user. Uses the pool left by the patch page's
# shots (its backup group first).

pool_safety_shots() {
    local patches="$HOME/Documents/KEST Quorvel/Patches"
    # Patch 001's files (the backup's first patch and its copy in "Clean Tones").
    rm -f "$patches"/Patch\ 001-*.kptc

    # The start tells first that files the pool lists are missing; the page is looked at
    # once that notice is answered.
    start_app_window
    session_wait_named_windows 2
    shot 20-pool-missing-files-told
    step "the missing-files notice to close on Return"
    until [ "$(xdotool search --onlyvisible --name '^KEST Quorvel$' 2>/dev/null | wc -l)" -le 1 ]; do
        xdotool key Return
        sleep 1
    done
    session_wait_connected "$OUT/.probe.png"
    session_open_tab 1 || { echo "the patch tab did not open" >&2; exit 1; }
    sleep 1
    local pool_x=$((X + 1028)) pool_row0=$((Y + 170))
    # The backup group's open button: its first row is the patch whose file is gone.
    xdotool mousemove $((pool_x)) $((pool_row0 + 13)) click 1
    sleep 1.5
    shot 20-pool-missing-file-marked
    patch_page_quit

    printf 'cut short' >"$patches/PatchPool.db"
    start_app_window
    # The pool is read in the background; its notice comes once it has been.
    session_wait_named_windows 2
    sleep 1
    shot 21-pool-unreadable-database-told
    xdotool key Return
    sleep 0.5
    patch_page_quit
}
pool_safety_shots
