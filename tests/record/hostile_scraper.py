"""Scrapers that misbehave, against the metrics endpoint at 127.0.0.1:PORT.
  hostile_scraper.py PORT idle N SECONDS   opens N connections, sends nothing, holds them SECONDS;
                                          prints how many the server closed on its own
  hostile_scraper.py PORT garbage BYTES     sends BYTES of garbage without a line end, then reads;
                                          prints the status line it got back and the bytes it sent
  hostile_scraper.py PORT slow SECONDS      sends a request one byte every 0.5 s
"""
import socket
import sys
import time

port, mode = int(sys.argv[1]), sys.argv[2]


def status_of(s, limit=10):
    s.settimeout(limit)
    data = b""
    try:
        while b"\r\n" not in data:
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
    except OSError as e:
        return "error %s" % e.__class__.__name__
    return data.split(b"\r\n")[0].decode(errors="replace") or "closed"


if mode == "idle":
    n, seconds = int(sys.argv[3]), float(sys.argv[4])
    conns = []
    for _ in range(n):
        c = socket.create_connection(("127.0.0.1", port), 5)
        c.setblocking(False)
        conns.append(c)
    closed = set()
    end = time.time() + seconds
    while time.time() < end:
        for i, c in enumerate(conns):
            if i in closed:
                continue
            try:
                if c.recv(1) == b"":
                    closed.add(i)
            except BlockingIOError:
                pass
            except OSError:
                closed.add(i)
        time.sleep(0.1)
    print("idle connections=%d closed_by_server=%d" % (n, len(closed)))
elif mode == "garbage":
    total, sent = int(sys.argv[3]), 0
    s = socket.create_connection(("127.0.0.1", port), 5)
    s.settimeout(10)
    block = bytes((i * 7 + 13) % 256 for i in range(65536)).replace(b"\n", b"x").replace(b"\r", b"y")
    try:
        while sent < total:
            sent += s.send(block[: min(len(block), total - sent)])
    except OSError:
        pass  # the server has answered and closed
    print("garbage sent=%d answer=%s" % (sent, status_of(s)))
elif mode == "slow":
    seconds = float(sys.argv[3])
    s = socket.create_connection(("127.0.0.1", port), 5)
    request = b"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n"
    start = time.time()
    i = 0
    try:
        while time.time() - start < seconds and i < len(request):
            s.send(request[i:i + 1])
            i += 1
            time.sleep(0.5)
    except OSError:
        pass
    print("slow sent=%d after=%.1fs answer=%s" % (i, time.time() - start, status_of(s)))
