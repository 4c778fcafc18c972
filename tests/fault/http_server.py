#!/usr/bin/env python3
"""A small HTTP/1.1 server for the fault tests: answers every HEAD request on a kept-alive
connection with an empty 200 response, and counts the requests per path.

    http_server.py [--port P]... [--silent-port P]... [--counts FILE]

Prints "ready" once every port listens. A silent port accepts connections and reads, but never
answers. With --counts, the counts per path (JSON) are written to FILE every 0.5 s.
"""
import argparse
import json
import os
import socket
import threading
import time

RESPONSE = b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"
counts = {}
lock = threading.Lock()


def serve(conn, silent):
    data = b""
    with conn:
        while True:
            try:
                chunk = conn.recv(65536)
            except OSError:
                return
            if not chunk:
                return
            if silent:
                continue
            data += chunk
            while b"\r\n\r\n" in data:
                head, data = data.split(b"\r\n\r\n", 1)
                parts = head.split(b" ")
                path = parts[1].decode("latin-1") if len(parts) > 1 else "?"
                with lock:
                    counts[path] = counts.get(path, 0) + 1
                try:
                    conn.sendall(RESPONSE)
                except OSError:
                    return


def listen(port, silent):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port))
    s.listen(256)

    def accept():
        while True:
            conn, _ = s.accept()
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=serve, args=(conn, silent), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, action="append", default=[])
    parser.add_argument("--silent-port", type=int, action="append", default=[])
    parser.add_argument("--counts")
    args = parser.parse_args()
    for p in args.port:
        listen(p, False)
    for p in args.silent_port:
        listen(p, True)
    print("ready", flush=True)
    while True:
        time.sleep(0.5)
        if args.counts:
            with lock:
                text = json.dumps(counts)
            with open(args.counts + ".new", "w") as f:
                f.write(text)
            os.replace(args.counts + ".new", args.counts)


main()
