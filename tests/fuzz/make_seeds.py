#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into tests/fuzz/corpus/<target>/ (run once after
changing an input layout; the files are kept in the repository)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
PATTERN = bytes([0x54, 0x52, 0x4F, 0x56, 0x49, 0x4B, 0x21, 0x07])  # echo_reply_fuzz.cpp's


def checksum(b):
    if len(b) % 2:
        b += b"\0"
    s = sum(struct.unpack("<%dH" % (len(b) // 2), b))
    while s >> 16:
        s = (s & 0xFFFF) + (s >> 16)
    return ~s & 0xFFFF


def ipv4(payload, protocol=1, options=b""):
    header = struct.pack("!BBHHHBBH4s4s", 0x45 + len(options) // 4, 0, 20 + len(options) + len(payload), 1, 0, 64,
                         protocol, 0, bytes([127, 0, 0, 1]), bytes([127, 0, 0, 1]))
    return header + options + payload


def icmp(kind, payload, ident=0x1234, seq=None):
    """An ICMP message with its checksum; seq defaults to the payload's cycle + 1, as we send it."""
    if seq is None:
        seq = (struct.unpack("!I", payload[:4])[0] + 1) & 0xFFFF if len(payload) >= 4 else 1
    m = struct.pack("<BBHHH", kind, 0, 0, ident, seq) + payload
    return m[:2] + struct.pack("<H", checksum(m)) + m[4:]


RECORD_ROUTE = bytes([7, 7, 4, 0, 0, 0, 0, 1])  # room for one address, then a NOP


def echo_payload(cycle, pattern=PATTERN, extra=0):
    return struct.pack("!I", cycle) + pattern + bytes(extra)


def chunks(*parts):
    return b"".join(bytes([len(p)]) + p for p in parts)


seeds = {
    # byte 0: probes sent first, clear, family; byte 1: host (bit 0), fix the checksum (bit 1)
    "echo_reply": {
        "answered": bytes([0x03, 0]) + ipv4(icmp(0, echo_payload(1))),
        "answered_host1": bytes([0x03, 1]) + ipv4(icmp(0, echo_payload(2), ident=0x1235)),
        "answered_extra": bytes([0x02, 0]) + ipv4(icmp(0, echo_payload(0, extra=20))),
        "record_route": bytes([0x03, 0]) + ipv4(icmp(0, echo_payload(1)), options=RECORD_ROUTE),
        "nop_options": bytes([0x03, 1]) + ipv4(icmp(0, echo_payload(1), ident=0x1235), options=bytes([1]) * 40),
        "bad_checksum": bytes([0x03, 0]) + ipv4(icmp(0, echo_payload(1))[:2] + b"\xde\xad" + icmp(0, echo_payload(1))[4:]),
        "fixed_checksum": bytes([0x03, 2]) + ipv4(struct.pack("<BBHHH", 0, 0, 0, 0x1234, 2) + echo_payload(1)),
        "other_host": bytes([0x03, 1]) + ipv4(icmp(0, echo_payload(1))),
        "other_sequence": bytes([0x03, 0]) + ipv4(icmp(0, echo_payload(1), seq=7)),
        "after_clear": bytes([0x11, 0]) + ipv4(icmp(0, echo_payload(0))),
        "never_sent": bytes([0x00, 0]) + ipv4(icmp(0, echo_payload(5000))),
        "other_pattern": bytes([0x02, 0]) + ipv4(icmp(0, echo_payload(0, pattern=bytes(8)))),
        "request": bytes([0x01, 0]) + ipv4(icmp(8, echo_payload(0))),
        "short": bytes([0x01, 0]) + ipv4(icmp(0, b"\x00\x00")),
        "not_icmp": bytes([0x01, 0]) + ipv4(icmp(0, echo_payload(0)), protocol=6),
        "ipv6_family": bytes([0x21, 0]) + ipv4(icmp(0, echo_payload(0))),
        "header_only": bytes([0x01, 0]) + ipv4(b""),
    },
    # byte 0: request extra bytes; then the ICMP message injected (identifier and checksum set
    # by the target).
    "echo_service": {
        "reply_seq1": bytes([0]) + struct.pack("!BBHHH", 0, 0, 0, 0, 1) + bytes(12),
        "reply_next": bytes([5]) + struct.pack("!BBHHH", 0, 0, 0, 0, 2) + bytes(17),
        "short": bytes([0]) + struct.pack("!BBHHH", 0, 0, 0, 0, 1),
        "long": bytes([63]) + struct.pack("!BBHHH", 0, 0, 0, 0, 3) + bytes(1400),
        "request_type": bytes([0]) + struct.pack("!BBHHH", 8, 0, 0, 0, 1) + bytes(12),
    },
    # byte 0: target length (bit 7: the whole rest); then chunks, each a length byte and bytes.
    "http_text": {
        "plain": bytes([4]) + b"host" + chunks(b"HTTP/1.1 200 OK\r\nServer: x\r\n\r\n"),
        "port_path": bytes([11]) + b"host:8080/a" + chunks(b"HTTP/1.1 404 Not Found\r\n", b"\r\n"),
        "colon_in_path": bytes([8]) + b"host/a:b" + chunks(b"\r\n\r", b"\n"),
        "big_port": bytes([10]) + b"host:70000" + chunks(b"\r\n\r\nbody", b"x\r\n\r\n"),
        "cr_cr": bytes([5]) + b"host/" + chunks(b"\r\r\n\r\n", b"\r\n\r\n\r\n"),
        "long": bytes([0x80]) + b"h" * 300 + b"/" + b"p" * 200,
        "empty": bytes([0]) + chunks(b"", b"\n", b"\r\n\r\n"),
    },
    # arguments separated by zero bytes
    "arguments": {
        "options": b"-h\x00127.0.0.1\x00-p\x000.5\x00-s\x0020\x00-y\x002\x00-t\x00title",
        "positionals": b"host\x000.05\x0012\x001.5\x00title",
        "six": b"a\x001\x002\x003\x00t\x00six",
        "http": b"-h\x00http://example:8080/path\x00-h\x00http://x",
        "interface": b"-I\x00eth0\x00host",
        "histogram": b"-m\x00x\x00host",
        "alone": b"-m",
        "negative": b"host\x00-1",
        "protocol": b"ftp://x\x00-hostname\x00y",
        "dash": b"-\x00\x00-",
        "long_http": b"http://" + b"a" * 3000,
    },
    # a request head as the metrics endpoint receives it
    "metrics_request": {
        "prometheus": b"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1:9464\r\nUser-Agent: Prometheus/2\r\n"
                      b"Accept: application/openmetrics-text;version=1.0.0,text/plain;version=0.0.4;q=0.5\r\n"
                      b"X-Prometheus-Scrape-Timeout-Seconds: 10\r\n\r\n",
        "head_query": b"HEAD /metrics?x=1 HTTP/1.0\n\n",
        "other_path": b"GET /metricsx HTTP/1.1\r\n\r\n",
        "post": b"POST /metrics HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc",
        "no_colon": b"GET /metrics HTTP/1.1\r\nbad header\r\n\r\n",
        "long": b"GET /metrics HTTP/1.1\r\nX: " + b"a" * 9000,
        "nul": b"GET /metrics HTTP/1.1\r\nX: \x00\r\n\r\n",
    },
    # pen x, pen y (little-endian 16 bits), scale byte, capacity byte, text
    "text_layout": {
        "hello": struct.pack("<hhBB", 10, 20, 2, 255) + b"Hello, world!",
        "lines": struct.pack("<hhBB", 0, 0, 0, 16) + b"Avg 12.3 ms\nMax\t45\n\n",
        "high": struct.pack("<hhBB", 100, 100, 1, 64) + bytes(range(128, 256)),
        "edge": struct.pack("<hhBB", 32760, -32768, 7, 3) + b"WWWW",
        "negative_pen": struct.pack("<hhBB", -5, -5, 3, 0) + b"x\ty\nz",
        "control": struct.pack("<hhBB", 1, 1, 0, 200) + bytes(range(1, 32)),
    },
}

for target, files in seeds.items():
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
print("seeds written:", ", ".join("%s %d" % (t, len(f)) for t, f in seeds.items()))
