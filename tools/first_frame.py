#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Starts a program in a session of its own and waits until a pixel of the X screen
takes a colour, or (with "!RRGGBB") leaves it: the empty screen's colour, which the
program's window keeps until it paints (its X window has no background of its own).
Prints the milliseconds from the start to that frame and the program's process id. The
display is opened before the program starts and one pixel is read at a time through
libX11, so the frame is seen within a few milliseconds.
  first_frame.py X Y [!]RRGGBB LIMIT_SECONDS LOG_FILE program [arguments...]"""
import ctypes
import subprocess
import sys
import time

x, y, limit, log = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[4]), sys.argv[5]
leave = sys.argv[3].startswith("!")
colour = int(sys.argv[3].lstrip("!"), 16)
command = sys.argv[6:]
xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XGetImage.restype = ctypes.c_void_p
xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                           ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
xlib.XGetPixel.restype = ctypes.c_ulong
xlib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
xlib.XDestroyImage.argtypes = [ctypes.c_void_p]
display = xlib.XOpenDisplay(None)
if not display:
    sys.exit("no display")
root = xlib.XDefaultRootWindow(display)
ALL_PLANES, Z_PIXMAP = 0xFFFFFFFF, 2

with open(log, "ab") as out:
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=out, stderr=out, stdin=subprocess.DEVNULL, start_new_session=True)
while time.monotonic() - start < limit:
    image = xlib.XGetImage(display, root, x, y, 1, 1, ALL_PLANES, Z_PIXMAP)
    if image:
        pixel = xlib.XGetPixel(image, 0, 0) & 0xFFFFFF
        xlib.XDestroyImage(image)
        if (pixel != colour) if leave else (pixel == colour):
            print(int((time.monotonic() - start) * 1000), process.pid)
            sys.exit(0)
    if process.poll() is not None:
        sys.exit("the program ended")
    time.sleep(0.002)
print("-1", process.pid)
sys.exit(1)
