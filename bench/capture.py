"""Packet captures for the benchmarks: pcap files (nanosecond or microsecond stamps) of Ethernet
or Linux cooked frames, read into the packets the measurements look at, and the statistics they
print."""
import struct


def ip_packets(path):
    """Yields (seconds, IP version 4 or 6, IP packet) of every IPv4 and IPv6 frame."""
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
        if link == 1 and len(frame) >= 14:  # Ethernet (also Linux's loopback)
            ethertype, ip = frame[12:14], frame[14:]
        elif link == 113 and len(frame) >= 16:  # Linux cooked
            ethertype, ip = frame[14:16], frame[16:]
        else:
            continue
        if ethertype == b"\x08\x00" and len(ip) >= 20:
            yield sec + frac * scale, 4, ip
        elif ethertype == b"\x86\xdd" and len(ip) >= 40:
            yield sec + frac * scale, 6, ip


def icmp_echoes(path):
    """Yields (seconds, ICMP type, identifier, sequence, data) of every ICMP echo packet, IPv4 or
    IPv6 (ICMPv6's echo types 128 and 129 given as 8 and 0)."""
    for t, version, ip in ip_packets(path):
        if version == 4 and ip[9] == 1:
            icmp = ip[(ip[0] & 15) * 4:]
            types = {8: 8, 0: 0}
        elif version == 6 and ip[6] == 58:
            icmp = ip[40:]
            types = {128: 8, 129: 0}
        else:
            continue
        if len(icmp) < 8 or icmp[0] not in types:
            continue
        ident, seq = struct.unpack(">HH", icmp[4:8])
        yield t, types[icmp[0]], ident, seq, icmp[8:]


def tcp_segments(path):
    """Yields (seconds, source port, destination port, flags, payload) of IPv4 and IPv6 TCP segments
    (IPv6 without extension headers)."""
    for t, version, ip in ip_packets(path):
        if version == 4 and ip[9] == 6:
            total = struct.unpack(">H", ip[2:4])[0]
            tcp = ip[(ip[0] & 15) * 4:total]
        elif version == 6 and ip[6] == 6:
            tcp = ip[40:40 + struct.unpack(">H", ip[4:6])[0]]
        else:
            continue
        if len(tcp) < 20:
            continue
        sport, dport = struct.unpack(">HH", tcp[:4])
        offset = (tcp[12] >> 4) * 4
        yield t, sport, dport, tcp[13], tcp[offset:]


def median(values):
    values = sorted(values)
    return values[len(values) // 2] if values else None


def percentile(sorted_values, q):
    if not sorted_values:
        return float("nan")
    i = min(len(sorted_values) - 1, max(0, int(round(q * (len(sorted_values) - 1)))))
    return sorted_values[i]
