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
# Editor page

def editor_frame(c, st, top):
    """The frame of a mode button below its text line (top: where the frame starts)."""
    w, h = c.width, c.height
    if st.back is not None:
        c.rect((2, top, w - 2, h - 2), fill=st.back, radius=8)
    c.rect((2, top, w - 2, h - 2), outline=st.ink, width=3, radius=8)
    return (w / 2, (top + h - 2) / 2)


def editor_button(glyph):
    def draw(c, st):
        cx, cy = editor_frame(c, st, 36)
        glyph(c, st.ink, cx, cy)
    return draw


def glyph_add(c, ink, cx, cy):
    c.line([(cx - 14, cy), (cx + 14, cy)], ink, width=5)
    c.line([(cx, cy - 14), (cx, cy + 14)], ink, width=5)


def glyph_delete(c, ink, cx, cy):
    c.line([(cx - 14, cy), (cx + 14, cy)], ink, width=5)


def glyph_clip(c, ink, cx, cy):
    c.circle(cx - 8, cy + 10, 5, outline=ink, width=3)
    c.circle(cx + 8, cy + 10, 5, outline=ink, width=3)
    c.line([(cx - 5, cy + 6), (cx + 8, cy - 14)], ink, width=3)
    c.line([(cx + 5, cy + 6), (cx - 8, cy - 14)], ink, width=3)


def glyph_save(c, ink, cx, cy):
    c.rect((cx - 14, cy - 14, cx + 14, cy + 14), outline=ink, width=3, radius=3)
    c.rect((cx - 8, cy - 14, cx + 8, cy - 4), fill=ink)
    c.rect((cx - 9, cy + 3, cx + 9, cy + 14), outline=ink, width=2)


def glyph_tune(c, ink, cx, cy):
    c.arc(cx, cy + 10, 18, -60, 60, ink, width=3)
    c.line([(cx, cy + 10), (cx + 8, cy - 12)], ink, width=3)
    c.circle(cx, cy + 10, 3, fill=ink)


def editor_tap(c, st):
    w, h = c.width, c.height
    if st.back is not None:
        c.circle(w / 2, h / 2, w / 2 - 3, fill=st.back)
    c.circle(w / 2, h / 2, w / 2 - 3, outline=st.ink, width=3)
    c.text(w / 2, h / 2, "TAP", st.label, 18)


def editor_max(c, st):
    w = c.width
    c.rect((3, 3, w - 3, w - 3), outline=st.ink, width=2.5, radius=4)
    for (x0, y0, dx, dy) in ((9, 9, 1, 1), (w - 9, 9, -1, 1), (9, w - 9, 1, -1), (w - 9, w - 9, -1, -1)):
        c.line([(x0, y0), (x0 + 8 * dx, y0)], st.ink, width=2.5)
        c.line([(x0, y0), (x0, y0 + 8 * dy)], st.ink, width=2.5)


def overview_background(dark):
    def draw(c):
        w, h = c.width, c.height
        back = mix(BACKGROUND, PANEL, 0.35) if dark else PANEL
        c.rect((0, 0, w, h), fill=rgba(back), radius=16)
        c.rect((0, 0, w, h), outline=rgba(OUTLINE), width=3, radius=16)
        # The chain's well, behind the overview strip.
        well = mix(BACKGROUND, OUTLINE, 0.2) if dark else mix(PANEL, OUTLINE, 0.45)
        c.rect((508, 26, 1498, 144), fill=rgba(well), radius=10)
        # Dividers between the patch, the chain and the controls.
        for x in (480, 1530):
            c.line([(x, 24), (x, h - 24)], rgba(OUTLINE), width=2)
    return draw


def footswitch(c, down):
    w = c.width
    cx = cy = w / 2
    c.circle(cx, cy, w * 0.47, fill=rgba(mix(BACKGROUND, OUTLINE, 0.6)))
    top = mix(KNOB, WHITE, 0.15) if not down else mix(KNOB, BACKGROUND, 0.35)
    c.circle(cx, cy, w * 0.40, fill=rgba(top), outline=rgba(mix(KNOB, BACKGROUND, 0.5)), width=3)
    for r in (0.30, 0.2):
        c.circle(cx, cy, w * r, outline=rgba(mix(top, BACKGROUND, 0.25)), width=2)
    if down:
        c.circle(cx, cy + 3, w * 0.10, fill=rgba(mix(top, BACKGROUND, 0.3)))


def led(c, on):
    w = c.width
    if on:
        c.circle(w / 2, w / 2, w * 0.46, fill=rgba(RED, 90))
    c.circle(w / 2, w / 2, w * 0.34, fill=rgba(RED if on else mix(RED, BACKGROUND, 0.75)),
             outline=rgba(BACKGROUND), width=2)
    if on:
        c.circle(w / 2 - 4, w / 2 - 4, w * 0.09, fill=rgba(WHITE, 200))


def name_plate(left, right):
    def draw(c):
        w, h = c.width, c.height
        ink = rgba(0x343B3D)
        x0 = 14 if left else 0
        x1 = w - 14 if right else w
        c.rect((x0, 0, x1, h), fill=ink)
        if left:
            c.polygon([(x0, 0), (0, h / 2), (x0, h)], fill=ink)
        if right:
            c.polygon([(x1, 0), (w, h / 2), (x1, h)], fill=ink)
    return draw


def empty_unit(c):
    w, h = c.width, c.height
    c.line([(4, 6), (w - 4, 6)], rgba(0x343B3D), width=2)
    c.rect((4, 16, w - 4, h - 4), fill=rgba(0x343B3D, 180), radius=6)


def missing_effect(c):
    w = c.width
    c.rect((3, 3, w - 3, w - 3), outline=rgba(0x343B3D), width=4, radius=10)
    c.text(w / 2, w / 2 + 1, "?", rgba(0x343B3D), 40)


def process_overflow(c):
    w, h = c.width, c.height
    c.polygon([(w / 2, 6), (w - 4, h - 8), (4, h - 8)], fill=rgba(ORANGE))
    c.line([(w / 2, 32), (w / 2, 58)], rgba(0x343B3D), width=8)
    c.circle(w / 2, 70, 5, fill=rgba(0x343B3D))


def output_vp(c):
    w, h = c.width, c.height
    c.rect((1, 1, w - 1, h - 1), fill=rgba(0x343B3D), radius=3)
    c.text(w / 2, 9, "OUT", rgba(0xD8F7FF), 6)
    c.text(w / 2, 16, "PUT", rgba(0xD8F7FF), 6)
    c.text(w / 2, 24, "VP", rgba(0xD8F7FF), 6)


def looper_footswitch(arrow):
    def draw(c):
        w = c.width
        ink = rgba(0x343B3D)
        c.circle(w / 2, 13, 10, outline=ink, width=3)
        c.circle(w / 2, 13, 4, fill=ink)
        if arrow:
            c.line([(w / 2, 28), (w / 2, 44)], ink, width=3)
            c.polygon([(w / 2 - 6, 38), (w / 2 + 6, 38), (w / 2, 46)], fill=ink)
    return draw


def note(kind, dotted):
    """A note length: 32nd, 16th, 8th, quarter or half, optionally dotted."""
    def draw(c):
        ink = rgba(0x343B3D)
        hx, hy = 18, 34
        if kind == "half":
            c.ellipse((hx - 8, hy - 6, hx + 8, hy + 6), outline=ink, width=3)
        else:
            c.ellipse((hx - 8, hy - 6, hx + 8, hy + 6), fill=ink)
        c.line([(hx + 7, hy - 2), (hx + 7, 6)], ink, width=3)
        flags = {"8th": 1, "16th": 2, "32nd": 3}.get(kind, 0)
        for i in range(flags):
            y = 6 + i * 7
            c.line([(hx + 7, y), (hx + 17, y + 9)], ink, width=3)
        if dotted:
            c.circle(hx + 15, hy + 1, 3, fill=ink)
    return draw

# Effect chain overview: mouse cursors (64 x 64, shown at half size, hot spot top left),
# the warning slot, the clip selection badge and the insertion marker.

def cursor_arrow(c):
    points = [(2, 2), (2, 40), (11, 31), (18, 46), (24, 43), (17, 29), (30, 29)]
    c.polygon(points, fill=rgba(WHITE))
    c.line(points + [points[0]], rgba(BACKGROUND), width=2.5)


def cursor_badge(c):
    c.circle(46, 46, 16, fill=rgba(PANEL))
    c.circle(46, 46, 16, outline=rgba(WHITE), width=2)


def cursor_hand(c):
    cursor_arrow(c)
    cursor_badge(c)
    c.rect((38, 44, 54, 56), fill=rgba(TEXT), radius=3)
    for i, top in enumerate((36, 34, 35, 38)):
        x = 38.5 + i * 4
        c.rect((x, top, x + 3, 46), fill=rgba(TEXT), radius=1.5)


def cursor_add(c):
    cursor_arrow(c)
    cursor_badge(c)
    c.line([(46, 37), (46, 55)], rgba(FOCUS), width=4)
    c.line([(37, 46), (55, 46)], rgba(FOCUS), width=4)


def cursor_full(c):
    cursor_arrow(c)
    cursor_badge(c)
    c.circle(46, 46, 10, outline=rgba(RED), width=3.5)
    c.line([(39, 53), (53, 39)], rgba(RED), width=3.5)


def cursor_delete(c):
    cursor_arrow(c)
    cursor_badge(c)
    c.rect((38, 38, 54, 41), fill=rgba(TEXT), radius=1)
    c.rect((43, 35, 49, 38), fill=rgba(TEXT), radius=1)
    c.polygon([(39.5, 42), (52.5, 42), (51, 57), (41, 57)], fill=rgba(TEXT))
    for x in (43.5, 46, 48.5):
        c.line([(x, 45), (x, 54)], rgba(PANEL), width=1.2)


def scissors(c, cx, cy, size, ink):
    """Open scissors pointing up, centred on (cx, cy)."""
    r = size * 0.17
    c.circle(cx - size * 0.22, cy + size * 0.28, r, outline=ink, width=size * 0.07)
    c.circle(cx + size * 0.22, cy + size * 0.28, r, outline=ink, width=size * 0.07)
    c.line([(cx - size * 0.13, cy + size * 0.15), (cx + size * 0.18, cy - size * 0.42)], ink, width=size * 0.08)
    c.line([(cx + size * 0.13, cy + size * 0.15), (cx - size * 0.18, cy - size * 0.42)], ink, width=size * 0.08)
    c.circle(cx, cy - size * 0.02, size * 0.03, fill=rgba(PANEL))


def cursor_clip(c):
    cursor_arrow(c)
    cursor_badge(c)
    scissors(c, 46, 46, 24, rgba(TEXT))


def overview_unavailable(c):
    c.polygon([(30, 6), (57, 56), (3, 56)], fill=rgba(PANEL))
    c.polygon([(30, 6), (57, 56), (3, 56)], outline=rgba(ORANGE), width=3)
    c.rect((27, 20, 33, 42), fill=rgba(ORANGE), radius=2)
    c.circle(30, 49, 3.5, fill=rgba(ORANGE))


def overview_clip_badge(c):
    c.rect((2, 2, 58, 58), fill=rgba(BACKGROUND, 230), radius=10)
    scissors(c, 30, 30, 40, rgba(WHITE))


def overview_insert_marker(c):
    ink = rgba(0xE8392E)
    c.rect((11, 8, 15, 106), fill=ink)
    c.rect((3, 4, 23, 10), fill=ink, radius=2)
    c.rect((3, 104, 23, 110), fill=ink, radius=2)

# Tuner views and clipboard

TUNER_INK = 0x343B3D
# The black-and-white tuner's display: a light panel as on the pedal, so that its dark ink
# reads on every strip background.
TUNER_DISPLAY = mix(TEXT, KNOB, 0.12)
TUNER_GREEN = 0x7ED321
TUNER_RED = 0xE8322E


def tuner_display(c):
    c.rect((1, 1, c.width - 1, c.height - 1), fill=rgba(TUNER_DISPLAY), radius=10)
    c.rect((1, 1, c.width - 1, c.height - 1), outline=rgba(OUTLINE), width=2, radius=10)


def led_rect(on):
    def draw(c):
        if on:
            c.rect((3, 3, 57, 37), fill=rgba(TUNER_INK), radius=4)
        else:
            c.rect((3, 3, 57, 37), outline=rgba(TUNER_INK), width=3, radius=4)
    return draw


def led_pointer(on, pointing_right):
    """A centre-side LED shaped as a wedge towards the in-tune mark."""
    def draw(c):
        pts = [(3, 3), (42, 3), (57, 20), (42, 37), (3, 37)]
        if not pointing_right:
            pts = [(60 - x, y) for x, y in pts]
        if on:
            c.polygon(pts, fill=rgba(TUNER_INK))
        else:
            c.polygon(pts, outline=rgba(TUNER_INK), width=3)
    return draw


def in_tune_mark(on):
    def draw(c):
        if on:
            c.circle(17, 21, 14, fill=rgba(TUNER_INK))
        else:
            c.circle(17, 21, 13, outline=rgba(TUNER_INK), width=3)
    return draw


def tuner_arrow(on, pointing_right, size, ink):
    """A solid triangle; off arrows are outlines."""
    def draw(c):
        w, h = size
        pts = [(2, 2), (w - 2, h / 2), (2, h - 2)]
        if not pointing_right:
            pts = [(w - x, y) for x, y in pts]
        if on:
            c.polygon(pts, fill=ink)
        else:
            c.polygon(pts, outline=ink, width=2.5)
    return draw


def flat_sign(ink):
    def draw(c):
        c.line([(3, 2), (3, 33)], ink, width=2.5)
        c.line([(3, 33), (9, 28), (10, 23), (8, 20), (3, 22)], ink, width=2.5)
    return draw


def clipboard_missing_fx(c):
    c.rect((4, 4, 83, 87), fill=rgba(WHITE), radius=12)
    c.rect((39, 16, 48, 58), fill=(0, 0, 0, 0), radius=4)
    c.circle(43.5, 71, 6, fill=(0, 0, 0, 0))


def reload_arrow(c):
    """A circular arrow: load the effect again."""
    ink = rgba(0x00FFFF)
    c.arc(36, 36, 22, 40, 320, ink, width=7)
    a = math.radians(40)
    x, y = 36 + 22 * math.sin(a), 36 - 22 * math.cos(a)
    c.polygon([(x - 12, y - 9), (x + 9, y - 12), (x + 4, y + 9)], fill=ink)


def load_bar(fill):
    """A bar whose left end is an arrow head pointing at the effect list."""
    def draw(c):
        c.polygon([(2, 23), (24, 2), (250, 2), (250, 44), (24, 44)], fill=rgba(fill))
    return draw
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
    # Editor page
    *button_set("Editor_Max_BTN", (36, 36), editor_max),
    *button_set("Editor_Add_BTN", (82, 108), editor_button(glyph_add)),
    *button_set("Editor_Delete_BTN", (68, 108), editor_button(glyph_delete)),
    *button_set("Editor_Clip_BTN", (68, 108), editor_button(glyph_clip)),
    *button_set("Editor_Save_BTN", (68, 108), editor_button(glyph_save)),
    *button_set("Editor_Tap_BTN", (68, 68), editor_tap),
    *button_set("Editor_Tune_BTN", (68, 108), editor_button(glyph_tune)),
    ("Editor_Overview_BG.png", (1718, 168), overview_background(False)),
    ("Editor_Overview_BG_Dark.png", (1718, 168), overview_background(True)),
    ("Pedal_Footswitch_Up.png", (104, 104), lambda c: footswitch(c, False)),
    ("Pedal_Footswitch_Down.png", (104, 104), lambda c: footswitch(c, True)),
    ("Pedal_LED_ON.png", (48, 48), lambda c: led(c, True)),
    ("Pedal_LED_OFF.png", (48, 48), lambda c: led(c, False)),
    ("Pedal_NamePlate.png", (240, 32), name_plate(True, True)),
    ("Pedal_NamePlate_Left.png", (240, 32), name_plate(True, False)),
    ("Pedal_NamePlate_Right.png", (240, 32), name_plate(False, True)),
    ("Pedal_EmptyUnit.png", (406, 48), empty_unit),
    ("Pedal_MissingEffect.png", (58, 58), missing_effect),
    ("Pedal_ProcessOverflow.png", (87, 91), process_overflow),
    ("Pedal_OutputVP.png", (23, 30), output_vp),
    ("Pedal_Looper_FS_Arrow.png", (28, 48), looper_footswitch(True)),
    ("Pedal_Looper_FS.png", (28, 26), looper_footswitch(False)),
    ("Pedal_Note_Half.png", (46, 46), note("half", False)),
    ("Pedal_Note_Half_Dotted.png", (46, 46), note("half", True)),
    ("Pedal_Note_Quarter.png", (46, 46), note("quarter", False)),
    ("Pedal_Note_Quarter_Dotted.png", (46, 46), note("quarter", True)),
    ("Pedal_Note_8th.png", (46, 46), note("8th", False)),
    ("Pedal_Note_8th_Dotted.png", (46, 46), note("8th", True)),
    ("Pedal_Note_16th.png", (46, 46), note("16th", False)),
    ("Pedal_Note_16th_Dotted.png", (46, 46), note("16th", True)),
    ("Pedal_Note_32nd.png", (46, 46), note("32nd", False)),

    # Effect chain overview
    ("Overview_Cursor_Hand.png", (64, 64), cursor_hand),
    ("Overview_Cursor_Add.png", (64, 64), cursor_add),
    ("Overview_Cursor_Full.png", (64, 64), cursor_full),
    ("Overview_Cursor_Delete.png", (64, 64), cursor_delete),
    ("Overview_Cursor_Clip.png", (64, 64), cursor_clip),
    ("Overview_Unavailable.png", (60, 64), overview_unavailable),
    ("Overview_ClipBadge.png", (60, 60), overview_clip_badge),
    ("Overview_InsertMarker.png", (26, 114), overview_insert_marker),

    # Tuner views and clipboard
    ("Tuner_BW_Display.png", (954, 104), tuner_display),
    ("Tuner_LED_Rect_ON.png", (60, 40), led_rect(True)),
    ("Tuner_LED_Rect_OFF.png", (60, 40), led_rect(False)),
    ("Tuner_LED_Left_ON.png", (60, 40), led_pointer(True, True)),
    ("Tuner_LED_Left_OFF.png", (60, 40), led_pointer(False, True)),
    ("Tuner_LED_Right_ON.png", (60, 40), led_pointer(True, False)),
    ("Tuner_LED_Right_OFF.png", (60, 40), led_pointer(False, False)),
    ("Tuner_InTune_ON.png", (34, 42), in_tune_mark(True)),
    ("Tuner_InTune_OFF.png", (34, 42), in_tune_mark(False)),
    ("Tuner_Arrow_Flat_ON.png", (23, 34), tuner_arrow(True, True, (23, 34), rgba(TUNER_INK))),
    ("Tuner_Arrow_Flat_OFF.png", (23, 34), tuner_arrow(False, True, (23, 34), rgba(TUNER_INK))),
    ("Tuner_Arrow_Sharp_ON.png", (23, 34), tuner_arrow(True, False, (23, 34), rgba(TUNER_INK))),
    ("Tuner_Arrow_Sharp_OFF.png", (23, 34), tuner_arrow(False, False, (23, 34), rgba(TUNER_INK))),
    ("Tuner_Flat_Sign.png", (12, 36), flat_sign(rgba(TUNER_INK))),
    ("TunerC_Flat_icon_lt.png", (12, 36), flat_sign(rgba(TEXT))),
    ("TunerC_Arrow_Flat_Green.png", (22, 34), tuner_arrow(True, True, (22, 34), rgba(TUNER_GREEN))),
    ("TunerC_Arrow_Flat_Red.png", (22, 34), tuner_arrow(True, True, (22, 34), rgba(TUNER_RED))),
    ("TunerC_Arrow_Sharp_Green.png", (22, 34), tuner_arrow(True, False, (22, 34), rgba(TUNER_GREEN))),
    ("TunerC_Arrow_Sharp_Red.png", (22, 34), tuner_arrow(True, False, (22, 34), rgba(TUNER_RED))),
    ("Clipboard_Missing_FX.png", (87, 91), clipboard_missing_fx),
    # Effect page
    ("Effect_Reload_Icon.png", (72, 72), reload_arrow),
    ("EffectInfo_Load_BTN_OFF.png", (254, 46), load_bar(0x3FA7B5)),
    ("EffectInfo_Load_BTN_MO.png", (254, 46), load_bar(0x9DEAF2)),
    ("EffectInfo_Load_BTN_ON.png", (254, 46), load_bar(FOCUS)),
    ("EffectInfo_Load_BTN_DIS.png", (254, 46), load_bar(0x15191E)),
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
