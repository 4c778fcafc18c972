#!/usr/bin/env python3
"""A TCP relay on 127.0.0.1 in front of a TLS server, for the HTTPS retry tests: the first BREAK
connections are broken in the handshake (the client's first bytes, its ClientHello, are read and
the connection is closed), every later one is relayed to 127.0.0.1:UPSTREAM both ways.

    tls_breaker.py PORT UPSTREAM BREAK LOG SECONDS

LOG gets "ready" once it listens, then a line per connection: "<epoch seconds> broken|relayed".
Ends after SECONDS.
"""
import socket
import sys
import threading
import time


def relay(client, upstream_port):
    try:
        server = socket.create_connection(("127.0.0.1", upstream_port), 5)
    except OSError:
        client.close()
        return

    def pump(a, b):
        try:
            while True:
                data = a.recv(65536)
                if not data:
                    break
                b.sendall(data)
        except OSError:
            pass
        for s in (a, b):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    threading.Thread(target=pump, args=(server, client), daemon=True).start()
    pump(client, server)


def main():
    port, upstream, left, log, seconds = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], float(sys.argv[5])
    out = open(log, "a", buffering=1)
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(16)
    out.write("ready\n")
    end = time.time() + seconds
    while time.time() < end:
        listener.settimeout(max(0.1, end - time.time()))
        try:
            client, _ = listener.accept()
        except socket.timeout:
            continue
        if left > 0:
            left -= 1
            out.write("%.6f broken\n" % time.time())
            client.settimeout(5)
            try:
                client.recv(65536)
            except OSError:
                pass
            client.close()
            continue
        out.write("%.6f relayed\n" % time.time())
        threading.Thread(target=relay, args=(client, upstream), daemon=True).start()


main()
