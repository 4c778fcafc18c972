#!/usr/bin/env python3
"""Writes a .reg file that puts a PEM certificate into a Wine prefix's machine Root store
(HKLM\\Software\\Microsoft\\SystemCertificates\\Root), as Windows keeps it: under the key of
its SHA-1 thumbprint, a Blob of serialized properties with the certificate itself (property 32).
    wine_root_ca.py CA.pem OUT.reg      then: wine regedit /S OUT.reg"""
import base64
import hashlib
import struct
import sys

pem = open(sys.argv[1]).read()
body = "".join(l for l in pem.splitlines() if l and not l.startswith("-----"))
der = base64.b64decode(body)
thumb = hashlib.sha1(der).hexdigest().upper()
blob = struct.pack("<III", 32, 1, len(der)) + der
hexed = ",".join(f"{b:02x}" for b in blob)
with open(sys.argv[2], "w") as f:
    f.write("REGEDIT4\n\n")
    f.write(f"[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\{thumb}]\n")
    f.write(f"\"Blob\"=hex:{hexed}\n")
