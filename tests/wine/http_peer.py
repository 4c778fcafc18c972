#!/usr/bin/env python3
"""A kept-alive HTTP/1.1 peer on 127.0.0.1 for the Wine suite: answers every HEAD with
200 and no body. Prints its port on the first line, then counts requests into COUNTFILE.
  http_peer.py COUNTFILE"""
import http.server
import os
import sys
import threading

count_file = sys.argv[1]
lock = threading.Lock()
requests = 0


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_HEAD(self):
        global requests
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()
        with lock:
            requests += 1
            # Renamed into place: a reader never sees the file empty between truncation and write.
            with open(count_file + ".new", "w") as f:
                f.write("%d\n" % requests)
            os.replace(count_file + ".new", count_file)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
