#!/usr/bin/env python3
"""Reconnection times in a capture of one HTTP client's run against a server on loopback.

    http_capture.py CAPTURE SERVER_PORT

For every connection that ended before the capture did, the time from its first FIN or RST
(the server's, or the client's after a reply that said "Connection: close"; a client that closes
with the server's close_notify unread resets) to the client's next SYN. Prints one line: ends=N server_first=M fin_to_syn_ms_median=... fin_to_syn_ms_max=...
("-" where no connection ended).
"""
import struct
import sys


def tcp_segments(path):
    """Yields (seconds, source port, destination port, flags, payload length) of IPv4 TCP segments."""
    blob = open(path, "rb").read()
    if len(blob) < 24:
        return
    magic = struct.unpack("<I", blob[:4])[0]
    endian = "<"
    if magic in (0xD4C3B2A1, 0x4D3CB2A1):
        endian = ">"
        magic = struct.unpack(">I", blob[:4])[0]
    scale = 1e-9 if magic == 0xA1B23C4D else 1e-6
    link = struct.unpack(endian + "I", blob[20:24])[0]
    pos = 24
    while pos + 16 <= len(blob):
        sec, frac, caplen, _ = struct.unpack(endian + "IIII", blob[pos:pos + 16])
        frame = blob[pos + 16:pos + 16 + caplen]
        pos += 16 + caplen
        if link == 1 and frame[12:14] == b"\x08\x00":
            ip = frame[14:]
        elif link == 113 and frame[14:16] == b"\x08\x00":
            ip = frame[16:]
        else:
            continue
        if len(ip) < 20 or ip[9] != 6:
            continue
        total = struct.unpack(">H", ip[2:4])[0]
        tcp = ip[(ip[0] & 15) * 4:total]
        if len(tcp) < 20:
            continue
        sport, dport = struct.unpack(">HH", tcp[:4])
        offset = (tcp[12] >> 4) * 4
        yield sec + frac * scale, sport, dport, tcp[13], len(tcp) - offset


def median(values):
    values = sorted(values)
    return values[len(values) // 2] if values else None


def main():
    path, port = sys.argv[1], int(sys.argv[2])
    FIN, SYN, RST = 0x01, 0x02, 0x04
    segments = list(tcp_segments(path))
    ended = {}  # client port: time of the first FIN or RST on that connection, from either side
    server_first = 0
    for t, sport, dport, flags, _ in segments:
        client = dport if sport == port else sport
        if flags & (FIN | RST) and client not in ended:
            ended[client] = t
            server_first += sport == port
    syns = sorted(t for t, sport, dport, flags, _ in segments if dport == port and flags & SYN and not flags & 0x10)
    to_syn = []
    for t in sorted(ended.values()):
        later = [s for s in syns if s > t]
        if later:
            to_syn.append(1000 * (later[0] - t))
    show = lambda v: "-" if v is None else f"{v:.3f}"
    print(f"ends={len(ended)} server_first={server_first} fin_to_syn_ms_median={show(median(to_syn))} "
          f"fin_to_syn_ms_max={show(max(to_syn) if to_syn else None)}")


if __name__ == "__main__":
    main()
