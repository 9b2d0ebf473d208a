#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the model pictures that the content server offers for the simulated pedals.

The navigation bar shows a model's picture in a 255 x 87 box; the pictures are drawn
at twice that size, in the program's palette on the navigation bar's own shading, and
written as JPEG (the server lists them as ".jpg") into tools/content/images/.

    /usr/bin/python3 tools/draw_model_pictures.py          # redraw them
    /usr/bin/python3 tools/draw_model_pictures.py --out D  # somewhere else

Needs Pillow (Debian: python3-pil); shares its drawing with draw_resources.py.
"""
import argparse
import os

from draw_resources import (BACKGROUND, BLUE, FOCUS, GREY, KNOB, OUTLINE, PANEL, RED, TEXT, Canvas, mix,
                            rgba)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZE = (510, 174)
# Where the box sits in the 98-pixel bar: its shading runs from 0x262D37 to the
# background over the bar's height.
BAR_TOP, BAR_BOTTOM, BAR_HEIGHT = 8, 95, 98

# name, accent colour, knobs, footswitches
MODELS = [
    ("QV-G11", FOCUS, 6, 3),
    ("QV-B11", BLUE, 5, 3),
    ("HVB-8", RED, 4, 2),
    ("QV-G9", KNOB, 4, 2),
]


def model_picture(c, name, accent, knobs, switches):
    w, h = c.width, c.height
    for y in range(h):
        t = (BAR_TOP + (BAR_BOTTOM - BAR_TOP) * y / (h - 1)) / (BAR_HEIGHT - 1)
        c.rect((0, y, w, y + 1), fill=rgba(mix(0x262D37, BACKGROUND, t)))
    # The pedal seen from above: body, a display, a row of knobs, the footswitches.
    body = (70, 14, 440, 160)
    c.rect(body, fill=rgba(PANEL), outline=rgba(OUTLINE), width=4, radius=16)
    c.rect((88, 28, 188, 64), fill=rgba(BACKGROUND), outline=rgba(OUTLINE), width=2, radius=5)
    c.text(138, 46, name, rgba(accent), 17)
    span = 422 - 206
    for i in range(knobs):
        cx = 206 + span * (i + 0.5) / knobs
        c.circle(cx, 46, 13, fill=rgba(mix(PANEL, GREY, 0.35)), outline=rgba(KNOB), width=2)
        c.line([(cx, 46), (cx, 36)], rgba(TEXT), width=3)
    for i in range(switches):
        cx = 70 + 370 * (i + 0.5) / switches
        c.circle(cx, 116, 20, fill=rgba(mix(PANEL, GREY, 0.5)), outline=rgba(OUTLINE), width=3)
        c.circle(cx, 116, 9, fill=rgba(mix(PANEL, TEXT, 0.6)))
        c.circle(cx, 84, 4, fill=rgba(accent))
    c.rect((92, 148, 418, 152), fill=rgba(accent), radius=2)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(ROOT, "tools", "content", "images"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name, accent, knobs, switches in MODELS:
        canvas = Canvas(*SIZE)
        model_picture(canvas, name, accent, knobs, switches)
        canvas.finish().convert("RGB").save(os.path.join(args.out, name + ".jpg"), quality=92)
    print(f"{len(MODELS)} model pictures drawn into {args.out}")


if __name__ == "__main__":
    main()
