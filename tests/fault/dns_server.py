#!/usr/bin/env python3
"""A DNS server of the fault tests on 127.0.0.1:53 (inside a network namespace of the test's
own): answers the first COUNT (default 1) A queries for NAME with 127.0.0.1 (TTL 0) and the first COUNT
AAAA queries for it with no address, then stops answering anything.

    dns_server.py NAME LOG [COUNT]

Every query is logged as "answered NAME TYPE", "no-address NAME TYPE" or "ignored NAME TYPE";
"ready" once it listens.
"""
import socket
import struct
import sys


def question(packet):
    labels, pos = [], 12
    while packet[pos]:
        n = packet[pos]
        labels.append(packet[pos + 1:pos + 1 + n].decode("ascii", "replace"))
        pos += 1 + n
    qtype, _ = struct.unpack("!HH", packet[pos + 1:pos + 5])
    return ".".join(labels), qtype, pos + 5


def main():
    name, log = sys.argv[1], open(sys.argv[2], "a", buffering=1)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 53))
    log.write("ready\n")
    left = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    left_aaaa = left
    while True:
        packet, peer = s.recvfrom(4096)
        try:
            qname, qtype, end = question(packet)
        except (IndexError, struct.error):
            continue
        if left_aaaa > 0 and qtype == 28 and qname.lower() == name.lower():
            left_aaaa -= 1
            # No IPv6 address, said at once: a resolver that asks for both waits for this too.
            header = packet[:2] + struct.pack("!HHHHH", 0x8180, 1, 0, 0, 0)
            s.sendto(header + packet[12:end], peer)
            log.write(f"no-address {qname} {qtype}\n")
            continue
        if left == 0 or qtype != 1 or qname.lower() != name.lower():
            log.write(f"ignored {qname} {qtype}\n")
            continue
        left -= 1
        header = packet[:2] + struct.pack("!HHHHH", 0x8180, 1, 1, 0, 0)
        answer = struct.pack("!HHHIH4s", 0xC00C, 1, 1, 0, 4, socket.inet_aton("127.0.0.1"))
        s.sendto(header + packet[12:end] + answer, peer)
        log.write(f"answered {qname} {qtype}\n")


main()
