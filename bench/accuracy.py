#!/usr/bin/env python3
"""Round-trip error against a packet capture.

    accuracy.py ours  CAPTURE DUMP     DUMP: probe_bench -dump output; match by payload cycle
    accuracy.py ping  CAPTURE OUTPUT   iputils ping output; match by ICMP sequence
    accuracy.py fping CAPTURE OUTPUT   fping -c output; "[k]" is the k-th request of the capture

CAPTURE is a pcap file (nanosecond or microsecond) of one tool's run on one link. For every
probe: error = the round trip the tool recorded - (reply seen on the wire - request seen on
the wire). Prints one line:
    matched=N median_us=X p99_us=X mean_us=X capture_only=N     (statistics of |error|, mean signed)
"""
import re
import struct
import sys


def read_pcap(path):
    """Yields (seconds, ICMP type, identifier, sequence, data) of every ICMP echo packet, IPv4 or
    IPv6 (ICMPv6's echo types 128 and 129 given as 8 and 0)."""
    with open(path, "rb") as f:
        blob = f.read()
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
        if link == 1 and len(frame) >= 14:  # Ethernet
            ethertype, ip = frame[12:14], frame[14:]
        elif link == 113 and len(frame) >= 16:  # Linux cooked
            ethertype, ip = frame[14:16], frame[16:]
        else:
            continue
        if ethertype == b"\x08\x00" and len(ip) >= 20 and ip[9] == 1:
            icmp = ip[(ip[0] & 15) * 4:]
            types = {8: 8, 0: 0}
        elif ethertype == b"\x86\xdd" and len(ip) >= 40 and ip[6] == 58:
            icmp = ip[40:]
            types = {128: 8, 129: 0}
        else:
            continue
        if len(icmp) < 8 or icmp[0] not in types:
            continue
        ident, seq = struct.unpack(">HH", icmp[4:8])
        yield sec + frac * scale, types[icmp[0]], ident, seq, icmp[8:]


def wire_rtts(packets, key):
    """key(type, ident, seq, data, index of the request) -> match key; returns {key: wire rtt s}."""
    sent, rtt, requests = {}, {}, 0
    for t, kind, ident, seq, data in packets:
        if kind == 8:
            k = key(ident, seq, data, requests)
            requests += 1
            sent.setdefault(k, t)
        else:
            k = key(ident, seq, data, None)
            if k in sent and k not in rtt:
                rtt[k] = t - sent[k]
    return rtt


def cycle_of(data):
    return struct.unpack(">I", data[:4])[0] if len(data) >= 4 else None


def ours(capture, dump):
    rtt = wire_rtts(read_pcap(capture), lambda ident, seq, data, i: cycle_of(data))
    recorded = {}
    for line in open(dump):
        m = re.match(r"probe cycle=(\d+) send=(\S+) reply=(\S+)", line)
        if m and float(m.group(3)) > float(m.group(2)):
            recorded[int(m.group(1))] = float(m.group(3)) - float(m.group(2))
    return recorded, rtt


def ping(capture, output):
    rtt = wire_rtts(read_pcap(capture), lambda ident, seq, data, i: seq)
    recorded = {}
    for line in open(output):
        m = re.search(r"icmp_seq=(\d+) .*time=([\d.]+) ms", line)
        if m:
            recorded[int(m.group(1)) & 0xFFFF] = float(m.group(2)) / 1000
    return recorded, rtt


def fping(capture, output):
    packets = list(read_pcap(capture))
    # fping numbers its probes per target from 0; on the wire they carry its own sequence
    # numbers, in the same order, so the k-th request of a one-target run is probe k.
    requests = [seq for _, kind, _, seq, _ in packets if kind == 8]
    index = {}
    for i, seq in enumerate(requests):
        index.setdefault(seq, i)
    rtt = wire_rtts(packets, lambda ident, seq, data, i: index.get(seq))
    recorded = {}
    for line in open(output):
        m = re.search(r": \[(\d+)\], \d+ bytes, ([\d.]+) ms", line)
        if m:
            recorded[int(m.group(1))] = float(m.group(2)) / 1000
    return recorded, rtt


def percentile(sorted_values, q):
    if not sorted_values:
        return float("nan")
    i = min(len(sorted_values) - 1, max(0, int(round(q * (len(sorted_values) - 1)))))
    return sorted_values[i]


def main():
    mode, capture, other = sys.argv[1:4]
    recorded, rtt = {"ours": ours, "ping": ping, "fping": fping}[mode](capture, other)
    errors = [recorded[k] - rtt[k] for k in recorded if k in rtt]
    absolute = sorted(abs(e) for e in errors)
    mean = sum(errors) / len(errors) if errors else float("nan")
    print("matched=%d median_us=%.1f p99_us=%.1f mean_us=%.1f capture_only=%d wire_median_ms=%.3f" % (
        len(errors), percentile(absolute, 0.5) * 1e6, percentile(absolute, 0.99) * 1e6, mean * 1e6,
        len([k for k in rtt if k not in recorded]), percentile(sorted(rtt.values()), 0.5) * 1e3))


if __name__ == "__main__":
    main()
