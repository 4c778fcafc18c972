#!/usr/bin/env python3
"""Round-trip error against a packet capture.

    accuracy.py ours  CAPTURE DUMP     DUMP: probe_bench -dump output; match by payload cycle
    accuracy.py ping  CAPTURE OUTPUT   iputils ping output; match by ICMP sequence
    accuracy.py fping CAPTURE OUTPUT   fping -c output; "[k]" is the k-th request of the capture
    accuracy.py http  CAPTURE DUMP PORT      probe_bench -dump of one HTTP target on PORT; probe n
                                             is the n-th request of the capture
    accuracy.py httping CAPTURE OUTPUT PORT  httping -Q output; seq=k is the (k+1)-th request

CAPTURE is a pcap file (nanosecond or microsecond) of one tool's run on one link. For every
probe: error = the round trip the tool recorded - (reply seen on the wire - request seen on
the wire); for HTTP the reply's last segment before the next request (bench/accuracy.py's
http_wire_rtts). Prints one line:
    matched=N median_us=X p99_us=X mean_us=X capture_only=N     (statistics of |error|, mean signed)
"""
import re
import struct
import sys

from capture import icmp_echoes, percentile, tcp_segments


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


def dumped_rtts(dump):
    """{probe number: round trip s} of the answered probes in a probe_bench -dump."""
    recorded = {}
    for line in open(dump):
        m = re.match(r"probe cycle=(\d+) send=(\S+) reply=(\S+)", line)
        if m and float(m.group(3)) > float(m.group(2)):
            recorded[int(m.group(1))] = float(m.group(3)) - float(m.group(2))
    return recorded


def printed_rtts(output, pattern, number=int):
    """{probe number: round trip s} from a tool's printed lines: pattern's first group is the
    probe's number, its second the round trip in ms."""
    recorded = {}
    for line in open(output):
        m = re.search(pattern, line)
        if m:
            recorded[number(m.group(1))] = float(m.group(2)) / 1000
    return recorded


def ours(capture, dump):
    return dumped_rtts(dump), wire_rtts(icmp_echoes(capture), lambda ident, seq, data, i: cycle_of(data))


def ping(capture, output):
    rtt = wire_rtts(icmp_echoes(capture), lambda ident, seq, data, i: seq)
    return printed_rtts(output, r"icmp_seq=(\d+) .*time=([\d.]+) ms", lambda k: int(k) & 0xFFFF), rtt


def fping(capture, output):
    packets = list(icmp_echoes(capture))
    # fping numbers its probes per target from 0; on the wire they carry its own sequence
    # numbers, in the same order, so the k-th request of a one-target run is probe k.
    requests = [seq for _, kind, _, seq, _ in packets if kind == 8]
    index = {}
    for i, seq in enumerate(requests):
        index.setdefault(seq, i)
    rtt = wire_rtts(packets, lambda ident, seq, data, i: index.get(seq))
    return printed_rtts(output, r": \[(\d+)\], \d+ bytes, ([\d.]+) ms"), rtt


def http_wire_rtts(capture, port):
    """The wire's round trips of HTTP requests to port, in the order the requests went out: from
    the request's (last) segment to the server's last segment before the client's next request
    on that connection (the end of a HEAD reply's headers; over TLS, its record). Segments that
    begin with a TLS handshake, cipher-change or alert record are neither request nor reply
    (TLS 1.3 hides its alerts as application data: a close_notify there would count as a reply). A request left unanswered as its connection ended was
    sent again on the next one and is left out; one unanswered before another request on its
    connection is given None."""
    requests = []  # [time of its last segment, time of the reply's last segment or None]
    current = {}  # client port: its connection's last request
    for t, sport, dport, flags, payload in tcp_segments(capture):
        if not payload or payload[0] in (0x14, 0x15, 0x16):
            continue
        if dport == port:
            last = current.get(sport)
            if last is not None and last[1] is None and t - last[0] < 0.001:
                last[0] = t  # the same request, in a further segment
            else:
                current[sport] = [t, None]
                requests.append(current[sport])
        elif sport == port and dport in current:
            current[dport][1] = t
    ends = {id(r) for r in current.values()}
    return [None if r[1] is None else r[1] - r[0] for r in requests if r[1] is not None or id(r) not in ends]


def http(capture, dump, port):
    """probe_bench -dump of an HTTP target: probe n is the n-th request of the capture."""
    return dumped_rtts(dump), {i + 1: v for i, v in enumerate(http_wire_rtts(capture, int(port))) if v is not None}


def httping(capture, output, port):
    """httping -Q output: its seq=k (from 0) is the (k+1)-th request of the capture."""
    rtt = {i: v for i, v in enumerate(http_wire_rtts(capture, int(port))) if v is not None}
    return printed_rtts(output, r"seq=(\d+) time=\s*([\d.]+) ms"), rtt


def main():
    mode, capture, other = sys.argv[1:4]
    recorded, rtt = {"ours": ours, "ping": ping, "fping": fping, "http": http, "httping": httping}[mode](
        capture, other, *sys.argv[4:])
    errors = [recorded[k] - rtt[k] for k in recorded if k in rtt]
    absolute = sorted(abs(e) for e in errors)
    mean = sum(errors) / len(errors) if errors else float("nan")
    print("matched=%d median_us=%.1f p99_us=%.1f mean_us=%.1f capture_only=%d wire_median_ms=%.3f" % (
        len(errors), percentile(absolute, 0.5) * 1e6, percentile(absolute, 0.99) * 1e6, mean * 1e6,
        len([k for k in rtt if k not in recorded]), percentile(sorted(rtt.values()), 0.5) * 1e3))


if __name__ == "__main__":
    main()
