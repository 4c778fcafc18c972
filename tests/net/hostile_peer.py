#!/usr/bin/env python3
"""A hostile ICMP peer: answers echo requests itself over raw sockets, each of its addresses in
its own bad way. Run it in a namespace whose kernel answers no echo request
(net.ipv4.icmp_echo_ignore_all=1).

hostile_peer.py --seconds S --log FILE ADDRESS=ROLE...

Roles (the genuine reply echoes the request's identifier, sequence and data, valid checksum):
  options      the genuine reply at once, its IP header carrying options in turn: record route
               and a NOP, 40 bytes of NOPs (the longest header), three NOPs and an EOL
  badsum       at once a copy with a bad ICMP checksum, the genuine reply DELAY ms later
  forger:X     never answers its own requests; it sends, for each, a reply with its identifier
               and sequence carrying the previous probe's payload, and one for a probe 1000 on
               (not sent in the run: a forged reply for the very next probe, late, would be a
               perfect one);
               and for every request to X a copy of X's reply from its own address
  dup          the genuine reply at once, again 1 ms later and again 60 ms later
  flood        at once 49 replies that are not the genuine one (another identifier, another
               sequence, a bad checksum, another pattern, cut short, a probe 1000 on), the
               genuine reply DELAY ms later

Every genuine reply has IP identification 0x4701, everything else 0x4702, so a capture tells
them apart. IPv6 addresses get ICMPv6 replies (the namespace's kernel set to answer none:
net.ipv6.icmp.echo_ignore_all=1), marked in the flow label the same way; their options role
sends a destination options header in turn (PadN, a 16-byte one with an option to skip, six Pad1s), and
every checksum covers the pseudo-header. The log, rewritten every 0.2 s: "requests=<n> genuine=<n> hostile=<n> pending=<n>"
and one line per address "<address> requests=<n> genuine=<n> hostile=<n>". Ends after S s.
"""
import argparse
import heapq
import os
import select
import socket
import struct
import time

GENUINE, HOSTILE = 0x4701, 0x4702
OPTIONS = [bytes([7, 7, 4, 0, 0, 0, 0, 1]), bytes([1]) * 40, bytes([1, 1, 1, 0])]


def checksum(b):
    if len(b) % 2:
        b += b"\0"
    s = sum(struct.unpack("!%dH" % (len(b) // 2), b))
    while s >> 16:
        s = (s & 0xFFFF) + (s >> 16)
    return ~s & 0xFFFF


def echo_reply(id_seq, data, bad_sum=False):
    m = b"\0\0\0\0" + id_seq + data
    s = checksum(m)
    if bad_sum:
        s ^= 0x5A5A
    return m[:2] + struct.pack("!H", s) + m[4:]


def ip_packet(src, dst, icmp, ipid, options=b""):
    # The kernel fills in the total length and the header checksum (IP_HDRINCL).
    ihl = 5 + len(options) // 4
    return struct.pack("!BBHHHBBH4s4s", 0x40 | ihl, 0, 0, ipid, 0, 64, 1, 0, src, dst) + options + icmp


def echo_reply6(src, dst, id_seq, data, bad_sum=False):
    m = bytes([129, 0, 0, 0]) + id_seq + data
    s = checksum(src + dst + struct.pack("!II", len(m), 58) + m)
    if bad_sum:
        s ^= 0x5A5A
    return m[:2] + struct.pack("!H", s) + m[4:]


# Destination options headers (next header ICMPv6), padded to 8 bytes.
# Linux drops a header with more than 7 bytes of padding: the 16-byte one carries an experimental
# option (0x1e, to be skipped by whoever does not know it) and 2 bytes of PadN.
OPTIONS6 = [bytes([58, 0, 1, 4, 0, 0, 0, 0]), bytes([58, 1, 0x1E, 10]) + bytes(10) + bytes([1, 0]),
            bytes([58, 0, 0, 0, 0, 0, 0, 0])]


def ip6_packet(src, dst, icmp, label, options=b""):
    next_header = 60 if options else 58
    return struct.pack("!IHBB16s16s", 0x60000000 | label, len(options) + len(icmp), next_header, 64, src, dst) + options + icmp


def with_cycle(data, delta):
    if len(data) < 4:
        return data
    cycle = (struct.unpack("!I", data[:4])[0] + delta) & 0xFFFFFFFF
    return struct.pack("!I", cycle) + data[4:]


def with_sequence(id_seq, delta):
    # Our sequence numbers go least significant byte first.
    seq = (id_seq[2] | id_seq[3] << 8) + delta & 0xFFFF
    return id_seq[:2] + bytes([seq & 255, seq >> 8])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=30)
    ap.add_argument("--delay-ms", type=float, default=20)
    ap.add_argument("--log", required=True)
    ap.add_argument("roles", nargs="+")
    args = ap.parse_args()
    roles = {}
    mirrors = {}  # address whose replies a forger copies -> forger address
    packed = lambda a: socket.inet_pton(socket.AF_INET6 if ":" in a else socket.AF_INET, a)
    text = lambda a: socket.inet_ntop(socket.AF_INET6 if len(a) == 16 else socket.AF_INET, a)
    for r in args.roles:
        address, role = r.split("=", 1)
        roles[packed(address)] = role
        if role.startswith("forger:"):
            mirrors[packed(role.split(":", 1)[1])] = packed(address)
    rx = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    tx = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
    rx6 = socket.socket(socket.AF_INET6, socket.SOCK_RAW, socket.IPPROTO_ICMPV6)
    rx6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_RECVPKTINFO, 1)  # which address was asked
    tx6 = socket.socket(socket.AF_INET6, socket.SOCK_RAW, socket.IPPROTO_RAW)  # header included
    counts = {a: [0, 0, 0] for a in roles}
    total = [0, 0, 0]
    queue = []  # (due, order, packet, to, kind, counted address)
    order = 0
    end = time.monotonic() + args.seconds
    next_log = 0.0
    delay = args.delay_ms / 1000
    option_turn = 0

    def later(after, packet, to, kind, address):
        nonlocal order
        order += 1
        heapq.heappush(queue, (time.monotonic() + after, order, packet, to, kind, address))

    def write_log():
        tmp = args.log + ".tmp"
        with open(tmp, "w") as f:
            f.write("requests=%d genuine=%d hostile=%d pending=%d\n" % (total[0], total[1], total[2], len(queue)))
            for a, c in counts.items():
                f.write("%s requests=%d genuine=%d hostile=%d\n" % (text(a), c[0], c[1], c[2]))
        os.replace(tmp, args.log)

    write_log()
    while True:
        now = time.monotonic()
        if now >= end:
            break
        while queue and queue[0][0] <= now:
            _, _, packet, to, kind, address = heapq.heappop(queue)
            (tx6 if len(to) == 16 else tx).sendto(packet, (text(to), 0))
            counts[address][kind] += 1
            total[kind] += 1
        if now >= next_log:
            write_log()
            next_log = now + 0.2
        wait = min(end, next_log, queue[0][0] if queue else end) - now
        readable = select.select([rx, rx6], [], [], max(wait, 0))[0]
        if not readable:
            continue
        if rx6 in readable:
            icmp, control, _, sender = rx6.recvmsg(70000, 256)
            src = socket.inet_pton(socket.AF_INET6, sender[0].split("%")[0])
            dst = next((d[:16] for level, kind, d in control if kind == socket.IPV6_PKTINFO), b"")
            if len(icmp) < 8 or icmp[0] != 128:
                continue
        else:
            datagram, _ = rx.recvfrom(70000)
            ihl = (datagram[0] & 15) * 4
            icmp = datagram[ihl:]
            src, dst = datagram[12:16], datagram[16:20]
            if len(icmp) < 8 or icmp[0] != 8:
                continue
        role = roles.get(dst)
        if role is None:
            continue
        counts[dst][0] += 1
        total[0] += 1
        id_seq, data = icmp[4:8], icmp[8:]
        v6 = len(dst) == 16
        if v6:
            # The ICMPv6 checksum names the addresses: each reply is built for the one it leaves from.
            reply = lambda i_s, d, bad_sum=False, source=dst: echo_reply6(source, src, i_s, d, bad_sum)
            packet = lambda source, message, mark, options=b"": ip6_packet(source, src, message, mark, options)
        else:
            reply = lambda i_s, d, bad_sum=False, source=dst: echo_reply(i_s, d, bad_sum)
            packet = lambda source, message, mark, options=b"": ip_packet(source, src, message, mark, options)
        genuine = packet(dst, reply(id_seq, data), GENUINE)
        hostile = lambda icmp_message, source=dst: packet(source, icmp_message, HOSTILE)
        if dst in mirrors:
            later(0, hostile(reply(id_seq, data, source=mirrors[dst]), mirrors[dst]), src, 2, mirrors[dst])
        if role == "options":
            options = OPTIONS6 if v6 else OPTIONS
            option_turn = (option_turn + 1) % len(options)
            later(0, packet(dst, reply(id_seq, data), GENUINE, options[option_turn]), src, 1, dst)
        elif role == "badsum":
            later(0, hostile(reply(id_seq, data, bad_sum=True)), src, 2, dst)
            later(delay, genuine, src, 1, dst)
        elif role.startswith("forger:"):
            later(0, hostile(reply(id_seq, with_cycle(data, -1))), src, 2, dst)
            later(0, hostile(reply(with_sequence(id_seq, 1000), with_cycle(data, 1000))), src, 2, dst)
        elif role == "dup":
            later(0, genuine, src, 1, dst)
            later(0.001, genuine, src, 1, dst)
            later(0.060, genuine, src, 1, dst)
        elif role == "flood":
            other_id = bytes([id_seq[0] ^ 1]) + id_seq[1:]
            other_pattern = data[:4] + bytes(b ^ 0xFF for b in data[4:12]) + data[12:]
            variants = (
                [reply(other_id, data)] * 10
                + [reply(with_sequence(id_seq, 1), data)] * 10
                + [reply(id_seq, data, bad_sum=True)] * 10
                + [reply(id_seq, other_pattern)] * 10
                + [reply(id_seq, data[:2])] * 5
                + [reply(with_sequence(id_seq, 1000), with_cycle(data, 1000))] * 4
            )
            for v in variants:
                later(0, hostile(v), src, 2, dst)
            later(delay, genuine, src, 1, dst)
    write_log()


if __name__ == "__main__":
    main()
