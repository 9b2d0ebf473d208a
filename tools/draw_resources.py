#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the program's pictures into resources/ as PNG, in the program's palette.

Every picture is one row of PICTURES: (file name, (width, height), drawing function).
A drawing function gets a Canvas already scaled to the picture's size (drawn at four
times that size and reduced, so edges are smooth) and draws in picture pixels.
Four-state buttons are added with button_set(base, size, function): the function
is called once per state ("OFF", "MO", "ON", "DIS") with the state's colours.

    python3 tools/draw_resources.py                 # redraw everything into resources/
    python3 tools/draw_resources.py --only 'Nav_*'  # just some pictures
    python3 tools/draw_resources.py --sheet s.png   # also a contact sheet to look at

Needs Pillow (Debian: python3-pil) and, for the lettering, fonts-liberation2.
"""
import argparse
import fnmatch
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The program's palette.
BACKGROUND = 0x1C2026
PANEL = 0x282F39
OUTLINE = 0x364250
TEXT = 0xD4ECF3
FOCUS = 0xF7AA67
GREY = 0x8C8C8C
KNOB = 0x8F9FA7
MID_GREY = 0x808080
BLUE = 0x2191AF
DEEP_BLUE = 0x1E6186
RED = 0xC8402E
ORANGE = 0xE8892E
WHITE = 0xFFFFFF

SUPERSAMPLE = 4
FONT_FILES = {
    "bold": ["/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"],
    "regular": ["/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"],
}


def rgba(colour, alpha=255):
    """0xRRGGBB (and an alpha 0-255) as a Pillow colour."""
    return ((colour >> 16) & 255, (colour >> 8) & 255, colour & 255, alpha)


def mix(a, b, t):
    """The colour t of the way from a to b."""
    out = 0
    for shift in (16, 8, 0):
        ca, cb = (a >> shift) & 255, (b >> shift) & 255
        out |= int(round(ca + (cb - ca) * t)) << shift
    return out


def font(size, style="bold"):
    for path in FONT_FILES[style]:
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    return ImageFont.load_default()


class Canvas:
    """A picture being drawn: coordinates and sizes in picture pixels."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.s = SUPERSAMPLE
        self.image = Image.new("RGBA", (width * self.s, height * self.s), (0, 0, 0, 0))
        self.draw = ImageDraw.Draw(self.image)

    def _p(self, points):
        return [(x * self.s, y * self.s) for x, y in points]

    def _box(self, box):
        x0, y0, x1, y1 = box
        return [x0 * self.s, y0 * self.s, x1 * self.s - 1, y1 * self.s - 1]

    def rect(self, box, fill=None, outline=None, width=1, radius=0):
        w = max(1, int(round(width * self.s))) if outline is not None else 0
        if radius > 0:
            self.draw.rounded_rectangle(self._box(box), radius=radius * self.s, fill=fill, outline=outline, width=w)
        else:
            self.draw.rectangle(self._box(box), fill=fill, outline=outline, width=w)

    def ellipse(self, box, fill=None, outline=None, width=1):
        w = max(1, int(round(width * self.s))) if outline is not None else 0
        self.draw.ellipse(self._box(box), fill=fill, outline=outline, width=w)

    def circle(self, cx, cy, r, fill=None, outline=None, width=1):
        self.ellipse((cx - r, cy - r, cx + r, cy + r), fill=fill, outline=outline, width=width)

    def polygon(self, points, fill=None, outline=None, width=1):
        self.draw.polygon(self._p(points), fill=fill)
        if outline is not None:
            self.line(list(points) + [points[0]], outline, width)

    def line(self, points, colour, width=1, round_caps=True):
        pts = self._p(points)
        w = max(1, int(round(width * self.s)))
        self.draw.line(pts, fill=colour, width=w, joint="curve")
        if round_caps:
            r = w / 2
            for x, y in (pts[0], pts[-1]):
                self.draw.ellipse([x - r, y - r, x + r, y + r], fill=colour)

    def arc(self, cx, cy, r, start, end, colour, width=1):
        """Arc in degrees, 0 pointing up, clockwise (like a knob's scale)."""
        w = max(1, int(round(width * self.s)))
        box = [(cx - r) * self.s, (cy - r) * self.s, (cx + r) * self.s, (cy + r) * self.s]
        self.draw.arc(box, start - 90, end - 90, fill=colour, width=w)

    def text(self, cx, cy, text, colour, size, style="bold"):
        """Text centred on (cx, cy)."""
        f = font(int(round(size * self.s)), style)
        box = self.draw.textbbox((0, 0), text, font=f)
        tw, th = box[2] - box[0], box[3] - box[1]
        self.draw.text((cx * self.s - tw / 2 - box[0], cy * self.s - th / 2 - box[1]), text, font=f, fill=colour)

    def text_width(self, text, size, style="bold"):
        f = font(int(round(size * self.s)), style)
        box = self.draw.textbbox((0, 0), text, font=f)
        return (box[2] - box[0]) / self.s

    def finish(self):
        return self.image.resize((self.width, self.height), Image.LANCZOS)


# ---------------------------------------------------------------------------------------
# Four-state buttons

class State:
    """The colours of one button state."""

    def __init__(self, name, ink, back, label):
        self.name, self.ink, self.back, self.label = name, ink, back, label


STATES = [
    State("OFF", rgba(KNOB), None, rgba(KNOB)),
    State("MO", rgba(TEXT), rgba(PANEL), rgba(TEXT)),
    State("ON", rgba(FOCUS), rgba(OUTLINE), rgba(FOCUS)),
    State("DIS", rgba(mix(OUTLINE, KNOB, 0.25)), None, rgba(mix(OUTLINE, KNOB, 0.25))),
]


def button_set(base, size, draw_state):
    """The four rows of a four-state button: base + "_OFF", "_MO", "_ON", "_DIS"."""
    rows = []
    for state in STATES:
        rows.append((f"{base}_{state.name}.png", size, lambda c, st=state: draw_state(c, st)))
    return rows


# ---------------------------------------------------------------------------------------
# Look and feel

def knob(c, pan):
    w = c.width
    cx = cy = w / 2
    # Scale arc from 7 to 5 o'clock, the same sweep as the knob's pointer.
    if pan:
        c.arc(cx, cy, w * 0.45, -135, -8, rgba(KNOB, 200), width=3)
        c.arc(cx, cy, w * 0.45, 8, 135, rgba(KNOB, 200), width=3)
        c.circle(cx, cy - w * 0.45, 3.2, fill=rgba(TEXT))
    else:
        c.arc(cx, cy, w * 0.45, -135, 135, rgba(KNOB, 200), width=3)
    for i in range(11):
        a = math.radians(-135 + 27 * i)
        r0, r1 = w * 0.40, w * 0.36
        c.line([(cx + r0 * math.sin(a), cy - r0 * math.cos(a)), (cx + r1 * math.sin(a), cy - r1 * math.cos(a))],
               rgba(KNOB, 150), width=1.5)
    # Body: a dark cap with a lighter rim.
    c.circle(cx, cy, w * 0.33, fill=rgba(mix(BACKGROUND, OUTLINE, 0.5)))
    c.circle(cx, cy, w * 0.33, outline=rgba(OUTLINE), width=3)
    c.circle(cx, cy, w * 0.27, fill=rgba(PANEL))


def radio(c, on):
    c.circle(16, 16, 13, outline=rgba(TEXT), width=2.5)
    if on:
        c.circle(16, 16, 7, fill=rgba(FOCUS))


def checkbox(c, on):
    c.rect((3, 3, 29, 29), outline=rgba(TEXT), width=2.5, radius=3)
    if on:
        c.rect((9, 9, 23, 23), fill=rgba(FOCUS), radius=1.5)


def star_points(cx, cy, outer, inner, n=5):
    pts = []
    for i in range(n * 2):
        r = outer if i % 2 == 0 else inner
        a = math.pi * i / n
        pts.append((cx + r * math.sin(a), cy - r * math.cos(a)))
    return pts


def star(c, filled):
    pts = star_points(16, 17, 14, 6)
    if filled:
        c.polygon(pts, fill=rgba(FOCUS))
    else:
        c.line(pts + [pts[0]], rgba(KNOB), width=2, round_caps=False)


# ---------------------------------------------------------------------------------------
# Device status and about box

def alert_icon(c):
    c.circle(99, 99, 92, fill=rgba(0xA6A6A6))
    c.rect((88, 38, 110, 124), fill=rgba(BACKGROUND), radius=10)
    c.circle(99, 152, 13, fill=rgba(BACKGROUND))


def splash(c):
    w, h = c.width, c.height
    for y in range(0, h, 4):
        c.rect((0, y, w, y + 4), fill=rgba(mix(0x2A3440, BACKGROUND, y / h)))
    # A row of pedal outlines drifting to the right.
    for i, x in enumerate(range(760, 1400, 150)):
        top = 180 + 40 * i
        c.rect((x, top, x + 120, top + 200), outline=rgba(OUTLINE), width=4, radius=14)
        c.circle(x + 60, top + 60, 26, outline=rgba(mix(OUTLINE, KNOB, 0.4)), width=4)
        c.circle(x + 60, top + 155, 14, fill=rgba(OUTLINE))
    c.text(360, 300, "QUORVEL", rgba(TEXT), 130)
    c.rect((94, 390, 626, 396), fill=rgba(FOCUS))
    c.text(360, 450, "EFFECT EDITOR & LIBRARIAN", rgba(KNOB), 34)


# ---------------------------------------------------------------------------------------
# Navigation bar

def nav_tab(icon, label):
    def draw(c, st):
        if st.back is not None:
            c.rect((6, 6, 138, 138), fill=st.back, radius=18)
        if st.name == "ON":
            c.rect((34, 128, 110, 134), fill=st.ink, radius=3)
        icon(c, st.ink)
        c.text(72, 108, label, st.label, 22)
    return draw


def icon_effect(c, ink):
    # A pedal: body, knobs and footswitch.
    c.rect((48, 22, 96, 86), outline=ink, width=5, radius=7)
    c.circle(62, 38, 5, fill=ink)
    c.circle(82, 38, 5, fill=ink)
    c.circle(72, 70, 8, outline=ink, width=4)


def icon_patch(c, ink):
    # A list of patches.
    for i, y in enumerate((28, 46, 64, 82)):
        c.circle(44, y, 4, fill=ink)
        c.line([(56, y), (100 - 10 * (i % 2), y)], ink, width=5)


def icon_editor(c, ink):
    # Three faders.
    for x, knob_y in ((48, 64), (72, 38), (96, 56)):
        c.line([(x, 24), (x, 88)], ink, width=3)
        c.rect((x - 9, knob_y - 6, x + 9, knob_y + 6), fill=ink, radius=2)


def icon_news(c, ink):
    # A folded newspaper.
    c.rect((42, 26, 102, 86), outline=ink, width=5, radius=4)
    c.rect((52, 38, 70, 54), fill=ink)
    for y in (40, 52):
        c.line([(78, y), (92, y)], ink, width=4)
    for y in (66, 76):
        c.line([(52, y), (92, y)], ink, width=4)


def icon_ir(c, ink):
    # An impulse and its decaying response.
    pts = []
    for i in range(61):
        x = 38 + i
        t = i / 60
        pts.append((x, 56 - 30 * math.exp(-4 * t) * math.cos(18 * t)))
    c.line([(38, 84), (106, 84)], ink, width=3)
    c.line(pts, ink, width=4)


def eject(c, st):
    c.polygon([(14, 4), (24, 15), (4, 15)], fill=st.ink)
    c.rect((4, 19, 24, 24), fill=st.ink, radius=1)


def reconnect(c, st):
    # A circular arrow running clockwise, its head at the end of the arc.
    cx = cy = 14
    r, end = 8.5, 320
    c.arc(cx, cy, r, 40, end - 12, st.ink, width=3.2)
    a = math.radians(end)
    px, py = cx + r * math.sin(a), cy - r * math.cos(a)
    tx, ty = math.cos(a), math.sin(a)      # clockwise tangent
    nx, ny = math.sin(a), -math.cos(a)     # outward normal
    c.polygon([(px + 5 * tx, py + 5 * ty), (px - 2 * tx + 5 * nx, py - 2 * ty + 5 * ny),
               (px - 2 * tx - 5 * nx, py - 2 * ty - 5 * ny)], fill=st.ink)


def device_selector(c, st):
    c.rect((2, 2, 158, 36), fill=st.back, outline=st.ink, width=2.5, radius=8)
    c.text(70, 19, "EMULATION", st.label, 17)
    c.polygon([(134, 15), (148, 15), (141, 24)], fill=st.ink)


def server_status(c, online):
    colour = BLUE if online else RED
    # A cloud: three circles and a flat base.
    c.circle(22, 22, 9, fill=rgba(colour))
    c.circle(33, 17, 11, fill=rgba(colour))
    c.circle(42, 24, 8, fill=rgba(colour))
    c.rect((14, 22, 48, 32), fill=rgba(colour), radius=5)
    if online:
        c.line([(24, 24), (30, 29), (40, 18)], rgba(WHITE), width=3)
    else:
        c.line([(26, 18), (38, 30)], rgba(WHITE), width=3)
        c.line([(38, 18), (26, 30)], rgba(WHITE), width=3)


def navbar_background(c):
    # Even across, so the tiles meet without seams; a faint line pattern on top.
    for y in range(c.height):
        t = y / (c.height - 1)
        c.rect((0, y, c.width, y + 1), fill=rgba(mix(0x262D37, BACKGROUND, t)))
    for x in range(0, c.width, 14):
        c.line([(x, 0), (x, c.height)], rgba(WHITE, 6), width=1, round_caps=False)
    c.rect((0, c.height - 3, c.width, c.height), fill=rgba(OUTLINE))


def logo(c):
    c.text(117, 17, "QUORVEL", rgba(TEXT), 30)


# ---------------------------------------------------------------------------------------
# Patch page

def missing_fx(c):
    c.rect((1, 1, 31, 31), fill=rgba(ORANGE), radius=5)
    c.rect((13.5, 5, 18.5, 21), fill=rgba(WHITE), radius=2)
    c.circle(16, 26, 2.8, fill=rgba(WHITE))


def bent_arrow(points, ink):
    """An arrow along the points, with its head at the last one."""
    def draw(c):
        c.line(points, ink, width=3.5)
        (x0, y0), (x1, y1) = points[-2], points[-1]
        a = math.atan2(y1 - y0, x1 - x0)
        head = 9
        left = (x1 - head * math.cos(a - 0.6), y1 - head * math.sin(a - 0.6))
        right = (x1 - head * math.cos(a + 0.6), y1 - head * math.sin(a + 0.6))
        tip = (x1 + 2 * math.cos(a), y1 + 2 * math.sin(a))
        c.polygon([tip, left, right], fill=ink)
    return draw


def save_prev(c, st):
    c.polygon([(10, 1), (19, 11), (1, 11)], fill=st.ink)


def save_next(c, st):
    c.polygon([(1, 1), (19, 1), (10, 11)], fill=st.ink)


def save_arrow(c):
    c.polygon([(4, 18), (40, 18), (40, 6), (66, 25), (40, 44), (40, 32), (4, 32)], fill=rgba(TEXT))


# ---------------------------------------------------------------------------------------
# IR page

def ir_in_use(c):
    c.rect((2, 4, 126, 44), outline=rgba(ORANGE), width=4, radius=10)
    c.text(64, 24, "IN USE", rgba(ORANGE), 26)


PICTURES = [
    # Look and feel
    ("Pedal_Knob_Vol_BG.png", (108, 108), lambda c: knob(c, pan=False)),
    ("Pedal_Knob_Pan_BG.png", (108, 108), lambda c: knob(c, pan=True)),
    ("Prefs_Radio_On.png", (32, 32), lambda c: radio(c, True)),
    ("Prefs_Radio_OFF.png", (32, 32), lambda c: radio(c, False)),
    ("Fav_Star_ON.png", (32, 32), lambda c: star(c, True)),
    ("Fav_Star_OFF.png", (32, 32), lambda c: star(c, False)),
    # Preferences and about box
    ("Prefs_Checkbox_ON.png", (32, 32), lambda c: checkbox(c, True)),
    ("Prefs_Checkbox_OFF.png", (32, 32), lambda c: checkbox(c, False)),
    ("Splash_Quorvel.png", (1400, 800), splash),
    # Device status
    ("Status_Alert_Icon.png", (198, 198), alert_icon),
    # Navigation bar
    ("NavBar_BG.png", (196, 196), navbar_background),
    ("NavBar_Logo.png", (234, 34), logo),
    ("Server_Connection_BTN_ON.png", (60, 40), lambda c: server_status(c, True)),
    ("Server_Connection_BTN_OFF.png", (60, 40), lambda c: server_status(c, False)),
    *button_set("Nav_Effect_BTN", (144, 144), nav_tab(icon_effect, "EFFECT")),
    *button_set("Nav_Patch_BTN", (144, 144), nav_tab(icon_patch, "PATCH")),
    *button_set("Nav_Editor_BTN", (144, 144), nav_tab(icon_editor, "EDITOR")),
    *button_set("Nav_News_BTN", (144, 144), nav_tab(icon_news, "NEWS")),
    *button_set("Nav_IR_BTN", (144, 144), nav_tab(icon_ir, "IR")),
    *button_set("Eject_BTN", (28, 28), eject),
    *button_set("Reconnect_BTN", (28, 28), reconnect),
    *button_set("Device_Selector_BTN", (160, 38), device_selector),
    # Patch page
    ("PatchMissingFxIcon.png", (32, 32), missing_fx),
    ("PatchBackupLeftArrow.png", (38, 36), bent_arrow([(5, 5), (5, 26), (31, 26)], rgba(KNOB))),
    ("PatchBackupRightArrow.png", (38, 36), bent_arrow([(5, 29), (31, 29), (31, 7)], rgba(KNOB))),
    ("PatchRestoreLeftArrow.png", (38, 36), bent_arrow([(33, 29), (7, 29), (7, 7)], rgba(KNOB))),
    ("PatchRestoreRightArrow.png", (38, 36), bent_arrow([(33, 5), (33, 26), (7, 26)], rgba(KNOB))),
    *button_set("SaveDlg_Prev_BTN", (20, 12), save_prev),
    *button_set("SaveDlg_Next_BTN", (20, 12), save_next),
    ("SaveDlg_Arrow.png", (70, 50), save_arrow),
    # IR page
    ("IR_IN_USE_ICON.png", (128, 48), ir_in_use),
]


def contact_sheet(images, path):
    """All pictures on the window background, each at its display size (half)."""
    pad, x, y, row_h, width = 12, 12, 12, 0, 1400
    placed = []
    for name, img in images:
        shown = img.resize((max(1, img.width // 2), max(1, img.height // 2)), Image.LANCZOS)
        if x + shown.width + pad > width:
            x, y, row_h = pad, y + row_h + pad, 0
        placed.append((x, y, shown))
        x += shown.width + pad
        row_h = max(row_h, shown.height)
    sheet = Image.new("RGBA", (width, y + row_h + pad), rgba(BACKGROUND))
    for x, y, shown in placed:
        sheet.alpha_composite(shown, (x, y))
    sheet.save(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(ROOT, "resources"))
    parser.add_argument("--only", default="*", help="file-name pattern of the pictures to draw")
    parser.add_argument("--sheet", help="also write a contact sheet of the drawn pictures here")
    args = parser.parse_args()

    names = [name for name, _, _ in PICTURES]
    if len(set(names)) != len(names):
        sys.exit("duplicate picture names in PICTURES")

    drawn = []
    for name, (w, h), function in PICTURES:
        if not fnmatch.fnmatch(name, args.only):
            continue
        canvas = Canvas(w, h)
        function(canvas)
        image = canvas.finish()
        image.save(os.path.join(args.out, name), optimize=True)
        drawn.append((name, image))
    if args.sheet:
        contact_sheet(drawn, args.sheet)
    print(f"{len(drawn)} pictures drawn into {args.out}")


if __name__ == "__main__":
    main()
