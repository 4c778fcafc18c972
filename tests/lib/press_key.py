#!/usr/bin/env python3
"""Presses and releases one key by its keysym name through XTest: press_key.py eacute.

xdotool types a character its keymap lacks by binding a spare keycode for the one press and
binding it back at once; a client that reads the press after that finds the keycode bare and
the character is lost (seen on two loaded cores, and every time the client is stopped while
xdotool types). Here a spare keycode is bound for good, before the press, so a late reader
still finds the character.
"""
import sys

from Xlib import X, XK, display
from Xlib.ext import xtest

d = display.Display()
keysym = XK.string_to_keysym(sys.argv[1])
if not keysym:
    sys.exit(f"no keysym {sys.argv[1]}")
low, high = d.display.info.min_keycode, d.display.info.max_keycode
mapping = d.get_keyboard_mapping(low, high - low + 1)
codes = [low + i for i, syms in enumerate(mapping) if keysym in syms]
if codes:
    code = codes[0]
else:
    code = max(low + i for i, syms in enumerate(mapping) if not any(syms))
    d.change_keyboard_mapping(code, [(keysym,) * len(mapping[0])])
for kind in (X.KeyPress, X.KeyRelease):
    xtest.fake_input(d, kind, code)
d.sync()
