#!/usr/bin/env python3
"""Checks the administrator manifest embedded in a Windows program.

  check_manifest.py FILE ARCH    prints one line per fault; status 1 when there is any
"""
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

V1 = "{urn:schemas-microsoft-com:asm.v1}"
V3 = "{urn:schemas-microsoft-com:asm.v3}"
path, arch = sys.argv[1], sys.argv[2]
here = os.path.dirname(os.path.abspath(__file__))
got = subprocess.run([sys.executable, os.path.join(here, "pe_resources.py"), path, "24", "1"],
                     capture_output=True)
faults = []


def expect(what, wanted, actual):
    if wanted != actual:
        faults.append("%s: expected %r, got %r" % (what, wanted, actual))


if got.returncode != 0:
    faults.append("no manifest resource (type 24, id 1)")
else:
    blob = got.stdout
    expect("byte order mark", False, blob.startswith(b"\xef\xbb\xbf"))
    text = blob.decode("utf-8")  # raises on anything that is not UTF-8
    lines = text.splitlines()
    expect("declaration", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>', lines[0])
    head = lines[1] if len(lines) > 1 else ""
    if not (head.startswith("<!--") and "WIN_USE_NO_ADMIN_PING" in head and "raw packet access" in head):
        faults.append("head comment missing or without its two points: %r" % head)
    root = ET.fromstring(blob)
    expect("root element", V1 + "assembly", root.tag)
    expect("manifestVersion", "1.0", root.get("manifestVersion"))
    ident = root.find(V1 + "assemblyIdentity")
    if ident is None:
        faults.append("no assemblyIdentity")
    else:
        for key, value in (("version", "1.0.0.0"), ("processorArchitecture", arch),
                           ("name", "trovik"), ("type", "win32")):
            expect("assemblyIdentity " + key, value, ident.get(key))
    level = root.find(V3 + "trustInfo/" + V3 + "security/" + V3 + "requestedPrivileges/"
                      + V3 + "requestedExecutionLevel")
    if level is None:
        faults.append("no trustInfo/security/requestedPrivileges/requestedExecutionLevel (asm.v3)")
    else:
        expect("level", "requireAdministrator", level.get("level"))
        expect("uiAccess", "false", level.get("uiAccess"))

for f in faults:
    print(f)
sys.exit(1 if faults else 0)
