# The IR page (as the pedal comes by default; then with 50 factory and 50 user slots
# beside a pool with a group and three IRs, and scrolled to the user slots) and the news
# page showing the local content server's start page.
ir_pool=$HOME/Documents/"KEST Quorvel"/ImpulseResponses
mkdir -p "$ir_pool"
python3 - "$ir_pool" <<'PY'
import os, struct, sys
folder = sys.argv[1]
def cint(v):
    b = struct.pack('<i', v).rstrip(b'\x00')
    return bytes([len(b)]) + b
def var_str(s):
    p = b'\x05' + s.encode() + b'\x00'
    return cint(len(p)) + p
def var_int(i):
    p = b'\x01' + struct.pack('<i', i)
    return cint(len(p)) + p
def tree(t, props, children):
    out = t.encode() + b'\x00' + cint(len(props))
    for k, v in props:
        out += k.encode() + b'\x00' + v
    out += cint(len(children))
    for c in children:
        out += c
    return out
def ir(name):
    filename = name + "-1700000000000.wav"
    with open(os.path.join(folder, filename), "wb") as f:
        f.write(b"RIFF\x24\x00\x00\x00WAVEfmt " + bytes(64))
    return tree("IR", [("name", var_str(name)), ("filename", var_str(filename))], [])
root = tree("PoolRoot", [("name", var_str("root")), ("GroupCount", var_int(2))],
            [tree("IRGroup", [("name", var_str("New IR Group 1"))], [ir("Hall"), ir("Room")]),
             ir("Plate"), ir("Spring"), ir("Cabinet")])
with open(os.path.join(folder, "IRPool.db"), "wb") as f:
    f.write(root)
PY

# The IR page as the pedal comes by default: its factory and user slots.
start_app_connected
session_open_tab 2 || { echo "the IR tab did not open" >&2; exit 1; }
sleep 2
shot 39-ir-page-default
session_quit_through_file_menu "$APP_PID"
session_stop_app || true

QUORVEL_SIMULATED_PEDAL_IR_SLOTS=50,50 start_app_connected

# The IR tab.
session_open_tab 2 || { echo "the IR tab did not open" >&2; exit 1; }
sleep 2
shot 40-ir-page
# Scrolled down to the user slots (empty ones read "<EMPTY>").
xdotool mousemove $((X + 400)) $((Y + HEIGHT / 2)) click --repeat 25 --delay 40 5
sleep 1
shot 42-ir-user-slots

# The news tab; the web view needs a moment for its first page.
session_open_tab 4 || { echo "the news tab did not open" >&2; exit 1; }
sleep 6
shot 41-news-page

session_quit_through_file_menu "$APP_PID"
session_stop_app || true
