#!/usr/bin/env python3
"""The benchmark's HTTP server: answers every request with an empty 200, keeping the connection.

    http_server.py PORTFILE [SECONDS [ADDRESS]]

Listens on 127.0.0.1 or ADDRESS (IPv4; a free port, written to PORTFILE once listening), one thread per
connection; ends after SECONDS (default 600) so that a forgotten server cannot outlive the run.
"""
import socket
import sys
import threading
import time

ANSWER = b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n"


def serve(conn):
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    pending = b""
    try:
        while True:
            data = conn.recv(65536)
            if not data:
                return
            pending += data
            count = pending.count(b"\r\n\r\n")
            if count:
                pending = pending[pending.rfind(b"\r\n\r\n") + 4:]
                conn.sendall(ANSWER * count)
            elif len(pending) > 65536:
                return
    except OSError:
        pass
    finally:
        conn.close()


def main():
    portfile = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 600
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((sys.argv[3] if len(sys.argv) > 3 else "127.0.0.1", 0))
    listener.listen(64)
    with open(portfile, "w") as f:
        f.write(str(listener.getsockname()[1]))
    end = time.monotonic() + seconds
    listener.settimeout(1)
    while time.monotonic() < end:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
