#!/usr/bin/env python3
"""Sets a CARDINAL[] property of the root window, as a window manager sets _NET_WORKAREA.
Usage: set_root_cardinals.py [--hold] NAME VALUE... (DISPLAY from the environment). With --hold
it stays connected until ended: a server without clients resets and forgets the property."""
import ctypes
import sys
import time

x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                              ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("cannot open display")
args = sys.argv[1:]
hold = args[:1] == ["--hold"]
args = args[1:] if hold else args
values = [int(v) for v in args[1:]]
data = (ctypes.c_long * len(values))(*values)  # format 32 goes in longs
XA_CARDINAL, PropModeReplace = 6, 0
x.XChangeProperty(display, x.XDefaultRootWindow(display), x.XInternAtom(display, args[0].encode(), 0),
                  XA_CARDINAL, 32, PropModeReplace, data, len(values))
x.XFlush.argtypes = [ctypes.c_void_p]
x.XFlush(display)
print("set", flush=True)
while hold:
    time.sleep(3600)
x.XCloseDisplay(display)
