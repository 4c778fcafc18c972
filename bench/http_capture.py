#!/usr/bin/env python3
"""Reconnection times in a capture of one HTTP client's run against a server on loopback.

    http_capture.py CAPTURE SERVER_PORT

For every connection that ended before the capture did, the time from its first FIN or RST
(the server's, or the client's after a reply that said "Connection: close"; a client that closes
with the server's close_notify unread resets) to the client's next SYN. Prints one line: ends=N server_first=M fin_to_syn_ms_median=... fin_to_syn_ms_max=...
("-" where no connection ended).
"""
import sys

from capture import median, tcp_segments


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
