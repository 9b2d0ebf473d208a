#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes the virtual screen look like a monitor with a refresh rate: gives its only
output a video mode whose timings give HZ frames a second, and puts the work area on the
root window as a window manager would. A bare Xvfb reports neither, and the framework
then paints (and wakes) at its 100 Hz fallback rate instead of the monitor's rate.
Needs an X server that keeps its settings between clients (Xvfb -noreset).
  screen_refresh.py HZ"""
import ctypes
import sys

hz = float(sys.argv[1])


class ModeInfo(ctypes.Structure):
    _fields_ = [("id", ctypes.c_ulong), ("width", ctypes.c_uint), ("height", ctypes.c_uint),
                ("dotClock", ctypes.c_ulong), ("hSyncStart", ctypes.c_uint), ("hSyncEnd", ctypes.c_uint),
                ("hTotal", ctypes.c_uint), ("hSkew", ctypes.c_uint), ("vSyncStart", ctypes.c_uint),
                ("vSyncEnd", ctypes.c_uint), ("vTotal", ctypes.c_uint), ("name", ctypes.c_char_p),
                ("nameLength", ctypes.c_uint), ("modeFlags", ctypes.c_ulong)]


class ScreenResources(ctypes.Structure):
    _fields_ = [("timestamp", ctypes.c_ulong), ("configTimestamp", ctypes.c_ulong),
                ("ncrtc", ctypes.c_int), ("crtcs", ctypes.POINTER(ctypes.c_ulong)),
                ("noutput", ctypes.c_int), ("outputs", ctypes.POINTER(ctypes.c_ulong)),
                ("nmode", ctypes.c_int), ("modes", ctypes.POINTER(ModeInfo))]


xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
xrandr = ctypes.cdll.LoadLibrary("libXrandr.so.2")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XDisplayWidth.argtypes = xlib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XInternAtom.restype = ctypes.c_ulong
xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
xlib.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                 ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
xrandr.XRRGetScreenResources.restype = ctypes.POINTER(ScreenResources)
xrandr.XRRGetScreenResources.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xrandr.XRRCreateMode.restype = ctypes.c_ulong
xrandr.XRRCreateMode.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ModeInfo)]
xrandr.XRRAddOutputMode.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
xrandr.XRRSetCrtcConfig.argtypes = [ctypes.c_void_p, ctypes.POINTER(ScreenResources), ctypes.c_ulong,
                                    ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_ulong, ctypes.c_ushort,
                                    ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
xrandr.XRRFreeScreenResources.argtypes = [ctypes.POINTER(ScreenResources)]

display = xlib.XOpenDisplay(None)
if not display:
    sys.exit("no X display")
root = xlib.XDefaultRootWindow(display)
width, height = xlib.XDisplayWidth(display, 0), xlib.XDisplayHeight(display, 0)

resources = xrandr.XRRGetScreenResources(display, root)
if not resources or resources.contents.noutput < 1 or resources.contents.ncrtc < 1:
    sys.exit("the X server has no RandR output to give a mode")
# Blanking as a flat panel's reduced-blanking timings; only the ratio matters here.
h_total, v_total = width + 160, height + 32
name = b"%dx%d_%g" % (width, height, hz)
mode = ModeInfo(width=width, height=height, dotClock=int(round(hz * h_total * v_total)),
                hSyncStart=width + 48, hSyncEnd=width + 80, hTotal=h_total,
                vSyncStart=height + 3, vSyncEnd=height + 9, vTotal=v_total, name=name, nameLength=len(name))
mode_id = xrandr.XRRCreateMode(display, root, ctypes.byref(mode))
output = resources.contents.outputs[0]
xrandr.XRRAddOutputMode(display, output, mode_id)
outputs = (ctypes.c_ulong * 1)(output)
status = xrandr.XRRSetCrtcConfig(display, resources, resources.contents.crtcs[0], 0, 0, 0, mode_id, 1, outputs, 1)
xrandr.XRRFreeScreenResources(resources)
if status != 0:
    sys.exit("the X server refused the mode")

# The framework asks RandR for the rates only when a window manager published a work area.
work_area = (ctypes.c_long * 4)(0, 0, width, height)
cardinal = 6
xlib.XChangeProperty(display, root, xlib.XInternAtom(display, b"_NET_WORKAREA", 0), cardinal, 32, 0,
                     work_area, 4)
xlib.XSync(display, 0)
xlib.XCloseDisplay(display)
