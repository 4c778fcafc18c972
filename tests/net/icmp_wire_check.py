#!/usr/bin/env python3
"""Checks the echo requests of one prober process in a packet capture, byte for byte.

icmp_wire_check.py PCAP [--id N|any] [--pattern HEX|any] [--extra N]

Requests are those of type 8 (ICMPv6: 128) whose pattern (bytes 12..19 of the ICMP message) is the given one,
or, with --pattern any, whose identifier is the given one. Per destination the ICMP sequence runs
1, 2, 3 ... least significant byte first and the cycle 0, 1, 2 ... big-endian, and the identifier
stays one; destinations have identifiers of their own, N + host index (N's low 16 bits, least
significant byte first), so with --id N and one destination it is N itself. Every request:
code 0, valid checksum (ICMPv6: over the pseudo-header too), TTL (hop limit) 255, 20 + extra bytes, extra zero bytes. Prints "requests=<n> replies=<n> destinations=<list>
identifier=<hex> wire_median_ms=<x> period_ms=<x>" (the median time from a request to the reply
with its destination and cycle, by the capture's clock, -1 without pairs; the mean time between
two requests to the first destination, -1 with fewer than two) and one "FAIL: ..." line per
fault (at most 20); exit status 1 on any fault.
"""
import argparse
import socket
import struct
import sys

LINK_HEADER = {1: 14, 101: 0, 113: 16, 276: 20}  # Ethernet, raw IP, Linux cooked v1 and v2


def packets(path):
    with open(path, "rb") as f:
        data = f.read()
    magic = data[:4]
    if magic in (b"\xd4\xc3\xb2\xa1", b"\x4d\x3c\xb2\xa1"):
        endian = "<"
    elif magic in (b"\xa1\xb2\xc3\xd4", b"\xa1\xb2\x3c\x4d"):
        endian = ">"
    else:
        sys.exit("not a pcap file: " + path)
    scale = 1e9 if magic in (b"\x4d\x3c\xb2\xa1", b"\xa1\xb2\x3c\x4d") else 1e6  # ns or us
    link = struct.unpack(endian + "I", data[20:24])[0]
    skip = LINK_HEADER.get(link)
    if skip is None:
        sys.exit("link type %d not handled" % link)
    at = 24
    while at + 16 <= len(data):
        seconds, fraction, caplen, _ = struct.unpack(endian + "IIII", data[at:at + 16])
        frame = data[at + 16:at + 16 + caplen]
        at += 16 + caplen
        yield seconds + fraction / scale, frame[skip:]


def checksum(b):
    if len(b) % 2:
        b += b"\0"
    s = sum(struct.unpack("!%dH" % (len(b) // 2), b))
    while s >> 16:
        s = (s & 0xFFFF) + (s >> 16)
    return s  # 0xFFFF when the message holds a valid checksum


def icmp_of(ip):
    """(source, destination, TTL or hop limit, ICMP message, checksum ok, request type, reply
    type) of an unfragmented ICMP or ICMPv6 datagram, else None."""
    if len(ip) >= 28 and ip[0] >> 4 == 4 and ip[9] == 1:
        ihl = (ip[0] & 15) * 4
        total = struct.unpack("!H", ip[2:4])[0]
        if struct.unpack("!H", ip[6:8])[0] & 0x3FFF:
            return None  # a fragment: the requests checked here fit one datagram
        icmp = ip[ihl:total]
        src, dst = socket.inet_ntop(socket.AF_INET, ip[12:16]), socket.inet_ntop(socket.AF_INET, ip[16:20])
        return src, dst, ip[8], icmp, checksum(icmp) == 0xFFFF, 8, 0
    if len(ip) >= 48 and ip[0] >> 4 == 6 and ip[6] == 58:  # no extension header: never fragmented
        length = struct.unpack("!H", ip[4:6])[0]
        icmp = ip[40:40 + length]
        pseudo = ip[8:40] + struct.pack("!II", len(icmp), 58)
        src, dst = socket.inet_ntop(socket.AF_INET6, ip[8:24]), socket.inet_ntop(socket.AF_INET6, ip[24:40])
        return src, dst, ip[7], icmp, checksum(pseudo + icmp) == 0xFFFF, 128, 129
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("pcap")
    ap.add_argument("--id", default="any")
    ap.add_argument("--pattern", default="any")
    ap.add_argument("--extra", type=int, default=0)
    args = ap.parse_args()
    pattern = None if args.pattern == "any" else bytes.fromhex(args.pattern)
    ident = None if args.id == "any" else int(args.id) & 0xFFFF
    faults = []
    fault = lambda text: faults.append(text)
    requests = replies = 0
    by_destination = {}
    patterns = set()
    sent_at = {}
    round_trips = []
    for when, ip in packets(args.pcap):
        parsed = icmp_of(ip)
        if parsed is None:
            continue
        src, dst, ttl, icmp, checksum_ok, request_type, reply_type = parsed
        if len(icmp) < 20:
            continue
        if pattern is not None:
            mine = icmp[12:20] == pattern
        else:
            mine = ident is None or (icmp[4] | icmp[5] << 8) - ident & 0xFFFF < 256
        if not mine:
            continue
        if icmp[0] == reply_type:
            replies += 1
            key = (src, struct.unpack("!I", icmp[8:12])[0])
            if key in sent_at:
                round_trips.append((when - sent_at.pop(key)) * 1000)
            continue
        if icmp[0] != request_type:
            continue
        requests += 1
        seen = by_destination.setdefault(dst, [])
        where = "request %d to %s" % (len(seen) + 1, dst)
        if icmp[1] != 0:
            fault("%s: code %d" % (where, icmp[1]))
        if not checksum_ok:
            fault("%s: bad checksum %02x%02x" % (where, icmp[2], icmp[3]))
        if ttl != 255:
            fault("%s: TTL %d" % (where, ttl))
        if len(icmp) != 20 + args.extra:
            fault("%s: %d bytes, expected %d" % (where, len(icmp), 20 + args.extra))
        if any(icmp[20:]):
            fault("%s: filler not zero" % where)
        request_id = icmp[4] | icmp[5] << 8
        if seen and request_id != seen[0][0]:
            fault("%s: identifier %04x, the first to it had %04x" % (where, request_id, seen[0][0]))
        sequence = icmp[6] | icmp[7] << 8
        cycle = struct.unpack("!I", icmp[8:12])[0]
        k = len(seen)
        if sequence != (k + 1) & 0xFFFF:
            fault("%s: sequence %d, expected %d" % (where, sequence, k + 1))
        if cycle != k:
            fault("%s: cycle %d, expected %d" % (where, cycle, k))
        patterns.add(bytes(icmp[12:20]))
        sent_at[(dst, cycle)] = when
        seen.append((request_id, sequence, cycle, when))
    ids = {s[0] for seen in by_destination.values() for s in seen}
    if len(ids) != len(by_destination):
        fault("destinations share identifiers: %s" % sorted(ids))
    if ident is not None and len(by_destination) == 1 and ids != {ident}:
        fault("identifier %s, expected %04x" % (sorted(ids), ident))
    if len(patterns) > 1:
        fault("patterns differ: %s" % sorted(p.hex() for p in patterns))
    round_trips.sort()
    n = len(round_trips)
    median = -1 if not n else (round_trips[n // 2] if n % 2 else (round_trips[n // 2 - 1] + round_trips[n // 2]) / 2)
    first = by_destination[sorted(by_destination)[0]] if by_destination else []
    period = (first[-1][3] - first[0][3]) * 1000 / (len(first) - 1) if len(first) > 1 else -1
    print("requests=%d replies=%d destinations=%s identifier=%s wire_median_ms=%.4f period_ms=%.4f" % (
        requests, replies, ",".join(sorted(by_destination)), ",".join("%04x" % i for i in sorted(ids)), median, period))
    for text in faults[:20]:
        print("FAIL: " + text)
    if len(faults) > 20:
        print("FAIL: ... %d faults in all" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
