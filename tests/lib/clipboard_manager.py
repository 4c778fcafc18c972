#!/usr/bin/env python3
"""A clipboard manager for the tests: owns CLIPBOARD_MANAGER and answers SAVE_TARGETS.

Usage: clipboard_manager.py MODE LOG
  keep      fetches each listed target of CLIPBOARD on its own, then takes CLIPBOARD over
            and serves what it kept, then reports success
  multiple  the same, with one MULTIPLE request for all targets
  refuse    reports failure at once and keeps nothing
  silent    never answers
Prints "ready" once it owns CLIPBOARD_MANAGER. LOG gets one line per event:
"asked", "kept TARGET TEXT" (the text as the owner sent it, UTF-8), "answered", "gave up".
Ends on SIGTERM or after 120 s.
"""
import select
import signal
import sys
import time

from Xlib import X, Xatom, display
from Xlib.protocol import event

MODE, LOG = sys.argv[1], sys.argv[2]
LIFETIME = 120  # seconds
WAIT = 10  # seconds for the owner's answer to one conversion

d = display.Display()
root = d.screen().root
win = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
atom = lambda name: d.intern_atom(name)
CLIPBOARD, MANAGER, SAVE_TARGETS = atom("CLIPBOARD"), atom("CLIPBOARD_MANAGER"), atom("SAVE_TARGETS")
TARGETS, MULTIPLE, ATOM_PAIR = atom("TARGETS"), atom("MULTIPLE"), atom("ATOM_PAIR")
kept = {}  # target atom -> (type atom, bytes)


def log(line):
    with open(LOG, "a") as f:
        f.write(line + "\n")


def server_time():
    """A timestamp from the server: the time of a property change of our own."""
    win.change_property(atom("MANAGER_TIME"), Xatom.STRING, 8, b"")
    while True:
        e = d.next_event()
        if e.type == X.PropertyNotify and e.atom == atom("MANAGER_TIME"):
            return e.time


def notify(requestor, selection, target, prop, when):
    requestor.send_event(event.SelectionNotify(time=when, requestor=requestor, selection=selection,
                                               target=target, property=prop))
    d.flush()


def next_event(deadline):
    while d.pending_events() == 0:
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        select.select([d], [], [], left)
    return d.next_event()


def convert(target, prop, when):
    """Converts CLIPBOARD to target on prop of our window; the SelectionNotify's property."""
    win.convert_selection(CLIPBOARD, target, prop, when)
    d.flush()
    deadline = time.monotonic() + WAIT
    while True:
        e = next_event(deadline)
        if e is None:
            return None
        if e.type == X.SelectionNotify and e.target == target:
            return e.property
        if e.type == X.SelectionRequest:
            serve(e)


def read(prop):
    reply = win.get_full_property(prop, X.AnyPropertyType)
    win.delete_property(prop)
    return reply


def keep(requestor, prop, when):
    listed = requestor.get_full_property(prop, Xatom.ATOM) if prop != X.NONE else None
    targets = list(listed.value) if listed else []
    if not targets:
        got = convert(TARGETS, atom("KEEP_TARGETS"), when)
        reply = read(got) if got else None
        targets = [t for t in (reply.value if reply else []) if t not in (TARGETS, MULTIPLE, atom("TIMESTAMP"))]
    if MODE == "multiple":
        props = [atom("KEEP_%d" % i) for i in range(len(targets))]
        pairs = [a for pair in zip(targets, props) for a in pair]
        win.change_property(atom("KEEP_PAIRS"), ATOM_PAIR, 32, pairs)
        got = convert(MULTIPLE, atom("KEEP_PAIRS"), when)
        answered = read(got).value if got else []
        for i in range(0, len(answered), 2):
            if answered[i + 1] != X.NONE:
                reply = read(answered[i + 1])
                if reply:
                    kept[answered[i]] = (reply.property_type, bytes(reply.value))
    else:
        for t in targets:
            got = convert(t, atom("KEEP_ONE"), when)
            reply = read(got) if got else None
            if reply:
                kept[t] = (reply.property_type, bytes(reply.value))
    for t, (_, value) in kept.items():
        log("kept %s %s" % (d.get_atom_name(t), value.decode("utf-8", "replace")))
    if kept:
        win.set_selection_owner(CLIPBOARD, when)


def serve(e):
    """Answers a request for CLIPBOARD with what was kept."""
    prop = e.property if e.property != X.NONE else e.target
    if e.selection != CLIPBOARD:
        prop = X.NONE
    elif e.target == TARGETS:
        e.requestor.change_property(prop, Xatom.ATOM, 32, [TARGETS] + list(kept))
    elif e.target in kept:
        kind, value = kept[e.target]
        e.requestor.change_property(prop, kind, 8, value)
    else:
        prop = X.NONE
    notify(e.requestor, e.selection, e.target, prop, e.time)


signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
when = server_time()
win.set_selection_owner(MANAGER, when)
if d.get_selection_owner(MANAGER) != win:
    sys.exit("cannot own CLIPBOARD_MANAGER")
print("ready", flush=True)
end = time.monotonic() + LIFETIME
while True:
    e = next_event(end)
    if e is None:
        break
    if e.type == X.SelectionRequest and e.selection == MANAGER:
        if e.target != SAVE_TARGETS:
            notify(e.requestor, e.selection, e.target, X.NONE, e.time)
            continue
        log("asked")
        if MODE == "silent":
            continue
        if MODE in ("keep", "multiple"):
            keep(e.requestor, e.property, e.time if e.time != X.CurrentTime else server_time())
        ok = MODE != "refuse" and kept
        notify(e.requestor, MANAGER, SAVE_TARGETS, e.property if ok else X.NONE, e.time)
        log("answered" if ok else "gave up")
    elif e.type == X.SelectionRequest:
        serve(e)
