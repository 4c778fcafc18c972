#!/usr/bin/env python3
"""A scripted HTTP peer on 127.0.0.1 and the checks of the HTTP prober against it.

    http_peer.py SCENARIO HARNESS
    http_peer.py program BEHAVIOUR PERIOD OBSERVE COMMAND...   (the real program; see below)

HARNESS is http_prober_run (tests/net/http_prober_run.cpp): it runs the real prober and prints
what the store and the process show, one JSON line every 100 ms. The peer records every
connection and every request with its arrival time (time.monotonic; the harness's reports
are stamped with the same clock on arrival) and answers as the scenario says.
"""
import json
import os
import socket
import subprocess
import sys
import threading
import time

REQUEST = "HEAD {path} HTTP/1.1\r\nConnection: keep-alive\r\nHost: 127.0.0.1\r\n\r\n"
OK = b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"
NOT_FOUND = b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"

failures = []


# False in the sanitizer job: there the prober and the peer run beside many other tests on few
# cores and are starved at times, so rates and timings are printed, not bounded.
TIMING_BOUNDED = not os.environ.get("TROVIK_SANITIZER")


def timed_check(name, condition, detail=""):
    if TIMING_BOUNDED:
        check(name, condition, detail)
    else:
        print(f"figure: {name} ({detail})", flush=True)


def check(name, condition, detail=""):
    print(("ok: " if condition else "FAIL: ") + name + (f" ({detail})" if detail else ""), flush=True)
    if not condition:
        failures.append(name)


class Connection:
    def __init__(self, index, accepted):
        self.index = index
        self.accepted = accepted  # monotonic s
        self.requests = []  # (monotonic s, bytes)
        self.answers = []  # monotonic s after each full answer was written
        self.closed_by_peer = None  # monotonic s when the prober's side closed or shut down


class Peer:
    """Listens on 127.0.0.1 (or address); each connection is served by answer(peer, conn, sock, request)."""

    def __init__(self, answer, port=0, immediate_close=False, silent=False, greeting=None, address="127.0.0.1"):
        self.answer = answer
        self.greeting = greeting  # sent on each connection as soon as it is accepted
        self.immediate_close = immediate_close  # close each connection at once
        self.silent = silent  # keep each connection open, never read or answer
        self.held = []
        self.lock = threading.Lock()
        self.connections = []
        self.listener = socket.socket(socket.AF_INET6 if ":" in address else socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((address, port))
        self.listener.listen(1024)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept_loop, daemon=True).start()

    def accept_loop(self):
        while True:
            try:
                sock, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                conn = Connection(len(self.connections), time.monotonic())
                self.connections.append(conn)
            if self.immediate_close:
                sock.close()
                continue
            if self.silent:
                self.held.append(sock)
                continue
            threading.Thread(target=self.serve, args=(conn, sock), daemon=True).start()

    def serve(self, conn, sock):
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        pending = b""
        try:
            if self.greeting:
                sock.sendall(self.greeting)
            while True:
                data = sock.recv(65536)
                if not data:
                    break
                pending += data
                while b"\r\n\r\n" in pending:
                    end = pending.index(b"\r\n\r\n") + 4
                    request, pending = pending[:end], pending[end:]
                    with self.lock:
                        conn.requests.append((time.monotonic(), request))
                    if self.answer(self, conn, sock, request) == "close":
                        sock.close()
                        return
                    with self.lock:
                        conn.answers.append(time.monotonic())
        except OSError:
            pass
        conn.closed_by_peer = time.monotonic()
        sock.close()

    def snapshot(self):
        with self.lock:
            return list(self.connections)


def answer_normal(peer, conn, sock, request):
    sock.sendall(NOT_FOUND if b" /missing " in request else OK)


def run_harness(harness, seconds, period, targets, during=None, max_fds=None):
    """Runs the prober; returns (base, samples). during(t) is called with each sample's time."""
    def limit():
        if max_fds is not None:
            import resource
            resource.setrlimit(resource.RLIMIT_NOFILE, (max_fds, max_fds))

    import os
    env = dict(os.environ, HTTP_RUN_EXHAUST_FILES="1") if max_fds is not None else None
    started = time.monotonic()
    proc = subprocess.Popen([harness, str(seconds), str(period)] + targets, stdout=subprocess.PIPE, text=True,
                            preexec_fn=limit, env=env)
    base, samples = None, []
    for line in proc.stdout:
        record = json.loads(line)
        if "base" in record:
            base = record
            base["started"] = started
            continue
        record["t"] = time.monotonic()  # the peer's clock, at most a few ms after the report
        samples.append(record)
        if during:
            during(record)
    status = proc.wait()
    check("harness ran to the end", status == 0 and samples, f"status {status}")
    return base, samples


def intervals(times):
    return [b - a for a, b in zip(times, times[1:])]


def scenario_requests(harness):
    """Exact request text, one kept-alive connection per target, one request per period, 404s count."""
    peer = Peer(answer_normal)
    p = peer.port
    targets = [f"127.0.0.1:{p}", f"127.0.0.1:{p}/a/b", f"127.0.0.1:{p}/missing"]
    paths = ["/favicon.ico", "/a/b", "/missing"]
    base, samples = run_harness(harness, 2.6, 0.1, targets)
    conns = peer.snapshot()
    check("one connection per target", len(conns) == 3, f"{len(conns)} connections")
    last = samples[-1]
    for conn in conns:
        texts = {r for _, r in conn.requests}
        check(f"connection {conn.index}: every request is the same text", len(texts) == 1, repr(texts))
        if len(texts) != 1:
            continue
        text = texts.pop().decode("latin-1")
        matching = [i for i, path in enumerate(paths) if text == REQUEST.format(path=path)]
        check(f"connection {conn.index}: exact request text", len(matching) == 1, repr(text))
        if not matching:
            continue
        host = matching[0]
        # The harness may take a moment to end (sanitizers): only what came before its last report.
        times = [t for t, _ in conn.requests if t <= last["t"]]
        gaps = intervals(times)
        mean = sum(gaps) / len(gaps) if gaps else 0
        timed_check(f"{paths[host]}: about one request per 0.1 s", 20 <= len(times) <= 28 and 0.09 <= mean <= 0.13,
              f"{len(times)} requests, mean gap {mean:.4f} s, shortest {min(gaps):.4f} s")
        number, replies, lost, _, _ = last["hosts"][host]
        check(f"{paths[host]}: requests numbered from 1 on", 0 <= number - len(times) <= 1, f"{number} vs {len(times)} seen")
        check(f"{paths[host]}: every answer counted, none lost", replies >= len(times) - 1 and lost == 0,
              f"{replies} replies, {lost} lost, {len(times)} requests")
    check("status text empty after connecting", last["text"] == "", repr(last["text"]))


def scenario_split(harness):
    """A response in three receives completes on the last, even when CR LF CR | LF is split."""
    pieces = [b"HTTP/1.1 200 OK\r\n", b"Content-Length: 0\r\n\r", b"\n"]

    def answer(peer, conn, sock, request):
        for i, piece in enumerate(pieces):
            if i:
                time.sleep(0.06)
            sock.sendall(piece)

    peer = Peer(answer)
    _, samples = run_harness(harness, 2.0, 0.2, [f"127.0.0.1:{peer.port}/"])
    number, replies, lost, min_rtt, max_rtt = samples[-1]["hosts"][0]
    conns = peer.snapshot()
    check("one connection", len(conns) == 1, f"{len(conns)}")
    check("split responses count", replies >= number - 1 and replies >= 5 and lost == 0,
          f"{replies} replies of {number}")
    check("each completes on its last piece, not before", min_rtt >= 0.115, f"shortest round trip {min_rtt:.4f} s")


def hostile_answer(kind, delay):
    """The answers of a hostile peer: each real answer goes out `delay` s after its request, so
    that a round trip shorter than that was taken from bytes that answer no request.
      stray: the headers with a body, then a chunk end 2 ms later (after a HEAD reply, neither
             belongs to it);
      extra: three replies to every request;
      between: one more reply 10 ms after each answer, while no request is outstanding;
      greeting: a reply as soon as the connection is accepted, before any request;
      flood: from the first request on, an unasked reply every 0.1 ms besides the answers."""

    def flood(sock):
        try:
            for _ in range(100000):  # 10 s at most
                sock.sendall(OK)
                time.sleep(0.0001)
        except OSError:
            pass

    def answer(peer, conn, sock, request):
        if kind == "flood" and len(conn.requests) == 1:
            threading.Thread(target=flood, args=(sock,), daemon=True).start()
        time.sleep(delay)
        if kind == "stray":
            sock.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\nhello")
            time.sleep(0.002)
            sock.sendall(b"0\r\n\r\n")
        elif kind == "extra":
            for _ in range(3):
                sock.sendall(OK)
                time.sleep(0.001)
        elif kind == "between":
            sock.sendall(OK)
            time.sleep(0.01)
            sock.sendall(NOT_FOUND)
        else:
            sock.sendall(OK)

    return answer


def scenario_hostile(harness):
    """Peers that send more than they are asked for: bodies and chunk ends after HEAD replies,
    several replies per request, replies before any request and between requests. The store
    counts one reply per request the peer really answered, never one timed by stray bytes, and
    the status text says once that such bytes were dropped."""
    delay = 0.003
    kinds = ["stray", "extra", "between", "greeting", "flood"]
    peers = [Peer(hostile_answer(kind, delay), greeting=NOT_FOUND if kind == "greeting" else None) for kind in kinds]
    _, samples = run_harness(harness, 3.0, 0.05, [f"127.0.0.1:{p.port}/" for p in peers])
    last = samples[-1]
    for kind, peer, host in zip(kinds, peers, last["hosts"]):
        number, replies, lost, min_rtt, _ = host
        conns = peer.snapshot()
        # The harness may take a moment to end (sanitizers): only what came before its last report.
        answered = sum(1 for c in conns for t, _ in c.requests if t <= last["t"])
        check(f"{kind}: one connection", len(conns) == 1, f"{len(conns)}")
        # Under the flood a reply can be counted before the starved peer has noted the request
        # it answers: one either way there.
        low = -1 if kind == "flood" else 0
        check(f"{kind}: one reply counted per request answered, none lost",
              answered >= 10 and low <= answered - replies <= 1 and lost == 0,
              f"{replies} replies, {lost} lost, {answered} requests answered, {number} sent")
        timed_check(f"{kind}: about one request per 0.05 s answered", answered >= 30, f"{answered} in 3 s")
        # The greeting may reach the prober after its first request went out, and nothing
        # can tell it from a fast answer then; it only ever takes that one request's place.
        # Under the flood every request is answered at once by some reply: what it must show
        # is that requests keep their period and each counts one reply.
        # A peer starved past the prober's next request sends its extra replies after that
        # request went out, and they are then as good as a fast answer: timed.
        if kind not in ("greeting", "flood"):
            (check if kind != "extra" else timed_check)(
                f"{kind}: no round trip shorter than the peer's delay", min_rtt >= delay, f"shortest {min_rtt:.5f} s")
    notes = {s["text"] for s in samples if "discarded" in s["text"]}
    expected = "127.0.0.1: discarded bytes that answer no request\n"
    check("the status text says that bytes were dropped", notes == {expected} and last["text"] == expected,
          repr(notes | {last["text"]}))


def scenario_stall(harness):
    """A server that stops answering: the worker is replaced, 3.0 to 3.2 s after its last activity,
    on a new connection; the old connection is shut; the stalled request is counted lost; nothing
    is left behind."""

    def answer(peer, conn, sock, request):
        if len(conn.requests) > 3:
            return None  # read, never answer
        sock.sendall(OK)

    peer = Peer(answer)
    base, samples = run_harness(harness, 8.5, 0.1, [f"127.0.0.1:{peer.port}"])
    conns = peer.snapshot()
    check("re-opened twice in 8.5 s", len(conns) == 3, f"{len(conns)} connections")
    if len(conns) < 2:
        return
    first, second = conns[0], conns[1]
    check("four requests on the first connection", len(first.requests) == 4, f"{len(first.requests)}")
    last_activity = first.requests[-1][0]
    delay = second.accepted - last_activity
    # Never before the watchdog's 3 s; how soon after is the scheduler's (printed under a sanitizer).
    timed_check("new connection 3.0 to 3.2 s after the last activity", 2.995 <= delay <= 3.2, f"{delay:.4f} s")
    check("new connection not before 3 s after the last activity", 2.995 <= delay <= 6, f"{delay:.4f} s")
    shut = (first.closed_by_peer or 1e9) - last_activity
    timed_check("old connection shut when the worker was replaced", 2.995 <= shut <= 3.2, f"{shut:.4f} s")
    check("old connection shut, not before 3 s", 2.995 <= shut <= 6, f"{shut:.4f} s")
    number, replies, lost, _, _ = samples[-1]["hosts"][0]
    check("three answers per connection, the stalled request counted lost",
          lost >= 1 and replies == 3 * len(conns), f"{replies} replies, {lost} lost")
    # The first report shows the first worker connected; after two replacements the same holds.
    final, first_report = samples[-1], samples[0]
    check("replaced workers leave no threads or sockets behind",
          final["tasks"] <= first_report["tasks"] and final["fds"] <= first_report["fds"],
          f"tasks {final['tasks']}, fds {final['fds']}; at the first report {first_report['tasks']}, "
          f"{first_report['fds']}; before the prober {base['tasks']}, {base['fds']}")


def scenario_close(harness):
    """Servers that end kept-alive connections, as real ones do after so many requests: one says
    "Connection: close" on every fourth reply and closes; one closes after three replies without
    a word; one reads the fourth request and closes without answering it (the request is sent
    again on a new connection). Each is replaced at once: no gap in the requests, no loss, no
    busy loop."""

    def announced(peer, conn, sock, request):
        if len(conn.requests) % 4 == 0:
            sock.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n")
            return "close"
        sock.sendall(OK)

    def silent_close(peer, conn, sock, request):
        sock.sendall(OK)
        if len(conn.requests) == 3:
            return "close"

    def dropped(peer, conn, sock, request):
        if len(conn.requests) == 4:
            return "close"
        sock.sendall(OK)

    kinds = [("announced", announced, 4), ("silent close", silent_close, 3), ("dropped", dropped, 4)]
    peers = [Peer(answer) for _, answer, _ in kinds]
    period = 0.05
    _, samples = run_harness(harness, 3.0, period, [f"127.0.0.1:{p.port}/" for p in peers])
    last = samples[-1]
    for (name, _, per_conn), peer, host in zip(kinds, peers, last["hosts"]):
        number, replies, lost, _, _ = host
        conns = [c for c in peer.snapshot() if c.accepted <= last["t"]]
        received = sum(1 for c in conns for t, _ in c.requests if t <= last["t"])
        # A dropped request comes again as the first of the next connection: one dropped for every
        # connection whose fourth request was in by the last report.
        dropped_by_then = sum(1 for c in conns if sum(1 for t, _ in c.requests if t <= last["t"]) >= per_conn)
        answered = received - (dropped_by_then if name == "dropped" else 0)
        times = sorted(t for c in conns for t, _ in c.requests if t <= last["t"])
        gaps = intervals(times)
        check(f"{name}: a new connection every {per_conn} requests", len(conns) >= 10 and
              all(len(c.requests) == per_conn for c in conns[:-2]), f"{[len(c.requests) for c in conns]}")
        check(f"{name}: every request answered, none lost", 0 <= number - replies <= 1 and lost == 0
              and 0 <= answered - replies <= 1, f"{replies} replies, {lost} lost, {number} sent, {answered} answered")
        longest = max(gaps) if gaps else 0
        timed_check(f"{name}: no gap in the requests", gaps and longest <= period + 0.02, f"longest gap {longest:.4f} s")
        # The fault this guards against left the target blind until the 3 s watchdog: far beyond
        # any starvation a sanitized run on a loaded machine sees.
        check(f"{name}: no wait for the watchdog", gaps and longest < 1.0, f"longest gap {longest:.4f} s")
    cpu = samples[-1]["cpu"] - samples[0]["cpu"]
    check("no busy loop: CPU time stays small", cpu <= 0.5, f"{cpu:.2f} s")


def scenario_storm(harness):
    """A server that closes every connection at once, before any answer: the prober backs off to
    one connection per period, and every probe is counted lost."""
    peer = Peer(None, immediate_close=True)
    period = 0.1
    _, samples = run_harness(harness, 3.0, period, [f"127.0.0.1:{peer.port}/"])
    conns = [c for c in peer.snapshot() if c.accepted <= samples[-1]["t"]]
    spent = samples[-1]["t"] - samples[0]["t"] + 0.1
    # At least 10 in 3 s, or 3 where a sanitized prober is starved (9 probes seen on 2 cores).
    least = 10 if TIMING_BOUNDED else 3
    check("about one connection per period", len(conns) <= spent / period + 2 and len(conns) >= least,
          f"{len(conns)} connections in {spent:.1f} s")
    number, replies, lost, _, _ = samples[-1]["hosts"][0]
    check("nothing answered, nothing hidden", replies == 0 and number >= least, f"{number} sent, {replies} replies")
    gaps = intervals([c.accepted for c in conns])
    # The peer stamps each accept when its thread gets to it: a late stamp shortens the next gap.
    check("never much faster than the period", gaps and min(gaps) >= period / 2, f"shortest {min(gaps):.4f} s")


def scenario_refused(harness):
    """A refused connection shows the connecting status text and is retried; once a server
    listens the prober connects and the text is cleared."""
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    state = {"peer": None, "start": None}

    def during(sample):
        if state["start"] is None:
            state["start"] = sample["t"]
        if state["peer"] is None and sample["t"] - state["start"] > 4.0:
            state["peer"] = Peer(answer_normal, port=port)
            state["listening"] = time.monotonic()

    _, samples = run_harness(harness, 9.0, 0.1, [f"127.0.0.1:{port}"], during)
    refused = "127.0.0.1: ERROR connecting: Connection refused (111)\n"
    early = [s["text"] for s in samples if s["t"] - state["start"] < 3.5]
    check("refused: the connecting status text", early and all(t == refused for t in early), repr(set(early)))
    peer = state["peer"]
    conns = peer.snapshot() if peer else []
    check("retried and connected once the server listens", len(conns) == 1, f"{len(conns)} connections")
    if conns:
        wait = conns[0].accepted - state["listening"]
        check("retried within about 3 s", wait <= 3.3, f"{wait:.3f} s after listening")
    last = samples[-1]
    check("text cleared and replies counted", last["text"] == "" and last["hosts"][0][1] > 0,
          f"{last['text']!r}, {last['hosts'][0][1]} replies")


def scenario_no_socket(harness):
    """No socket can be created (every file the process may open is taken): the status text says
    so, nothing is sent, and the prober keeps running."""
    peer = Peer(answer_normal)
    _, samples = run_harness(harness, 4.0, 0.1, [f"127.0.0.1:{peer.port}"], max_fds=64)
    texts = {s["text"] for s in samples}
    check("the socket status text", texts == {"Error opening socket\n"}, repr(texts))
    check("nothing sent", samples[-1]["hosts"][0][0] == 0 and not peer.snapshot(), repr(samples[-1]["hosts"]))


def scenario_long_period(harness):
    """A period over the watchdog's 3 s: the pausing worker is not taken for a stalled one, so
    one connection carries one request per period."""
    peer = Peer(answer_normal)
    _, samples = run_harness(harness, 8.6, 4.0, [f"127.0.0.1:{peer.port}"])
    conns = peer.snapshot()
    counts = [len(c.requests) for c in conns]
    check("one connection, three requests", counts == [3], f"{counts}")
    gaps = intervals([t for c in conns for t, _ in c.requests])
    shown = ", ".join(f"{g:.3f}" for g in gaps)
    # On a fixed timeline a late request is followed by a shorter gap: under a sanitizer the
    # spread is printed. A worker taken for stalled would reconnect and ask every 3 s.
    timed_check("4 s between requests", gaps and all(3.99 <= g <= 4.1 for g in gaps), shown)
    check("about 4 s between requests, never the watchdog's 3 s", gaps and all(3.5 <= g <= 4.5 for g in gaps), shown)
    number, replies, lost, _, _ = samples[-1]["hosts"][0]
    check("each answered", replies == number == 3 and lost == 0, f"{replies} of {number}, {lost} lost")


def scenario_soak(harness):
    """At least 500 reconnections in one process, with no sockets or threads piling up: half the
    targets against a server that closes every connection at once (the worker reconnects once
    per period), half against one that never answers (the watchdog supersedes the worker every
    3 s, so many replacements run at once)."""
    half = 75
    closing = Peer(None, immediate_close=True)
    silent = Peer(None, silent=True)
    targets = [f"127.0.0.1:{closing.port}/"] * half + [f"127.0.0.1:{silent.port}/"] * half
    base, samples = run_harness(harness, 14.0, 0.05, targets)
    closed, stalled = len(closing.snapshot()), len(silent.snapshot())
    check("at least 500 reconnections", closed + stalled >= 500, f"{closed} closed at once, {stalled} stalled")
    check("both kinds reconnect", closed >= 4 * half and stalled >= 4 * half, f"{closed}, {stalled}")
    late = [s for s in samples if s["t"] >= samples[-1]["t"] - 3.2]
    fds_floor = min(s["fds"] for s in late)
    tasks_floor = min(s["tasks"] for s in late)
    fds_peak = max(s["fds"] for s in samples)
    tasks_peak = max(s["tasks"] for s in samples)
    detail = (f"before the probers fds {base['fds']} tasks {base['tasks']}; last 3 s floor fds {fds_floor} "
              f"tasks {tasks_floor}; peak fds {fds_peak} tasks {tasks_peak}")
    print("soak:", detail, flush=True)
    # At any time: a watchdog and a worker for every target, a socket for each stalled one, and
    # now and then one for a closing one.
    check("no sockets left behind", fds_floor <= base["fds"] + 2 * half + 5, detail)
    check("no threads left behind", tasks_floor <= base["tasks"] + 4 * half + 5, detail)
    check("at most one worker's socket per target at any time", fds_peak <= base["fds"] + 2 * half + 5, detail)
    # A superseded worker ends at its next blocking call after its socket is shut, so for a moment
    # it may run beside its replacement: how many do at once depends on how the machine schedules
    # them (one over the slack on a loaded 2-core machine), never a property of the program. The
    # peak is printed; that none is left behind is the floor's check above.
    print(f"figure: threads at the peak, beside two per target ({detail})", flush=True)
    end = samples[-1]["t"]
    closed_in_run = sum(1 for c in closing.snapshot() if c.accepted <= end)
    most = half * ((end - base["started"]) / 0.05 + 1)
    check("the closing server is reconnected at most once per period", closed_in_run <= most,
          f"{closed_in_run} connections, at most {most:.0f}")
    cpu = samples[-1]["cpu"] - samples[0]["cpu"]
    print(f"soak: CPU {cpu:.2f} s over {samples[-1]['t'] - samples[0]['t']:.1f} s", flush=True)


def scenario_program(argv):
    """The real program: http_peer.py program BEHAVIOUR PERIOD OBSERVE COMMAND... where COMMAND
    holds {port}. BEHAVIOUR normal: one connection, exact requests, about one per PERIOD over
    OBSERVE s after the first. stall: three answers per connection, then silence; the worker is
    replaced 3.0 to 3.3 s after the last request. normal6: normal on [::1], whose requests name
    the host [::1]."""
    import os
    import signal
    behaviour, period, observe, command = argv[0], float(argv[1]), float(argv[2]), argv[3:]

    def stall(peer, conn, sock, request):
        if len(conn.requests) <= 3:
            sock.sendall(OK)

    ipv6 = behaviour == "normal6"
    behaviour = "normal" if ipv6 else behaviour
    peer = Peer(answer_normal if behaviour == "normal" else stall, address="::1" if ipv6 else "127.0.0.1")
    proc = subprocess.Popen([c.replace("{port}", str(peer.port)) for c in command], start_new_session=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60  # a fresh Wine prefix takes a while to start
    while time.monotonic() < deadline and not any(c.requests for c in peer.snapshot()) and proc.poll() is None:
        time.sleep(0.05)
    first = min((c.requests[0][0] for c in peer.snapshot() if c.requests), default=None)
    check("the program probes the target", first is not None, f"status {proc.poll()}")
    if first is not None:
        time.sleep(max(0.0, first + observe - time.monotonic()))
        # The stalled worker's replacement is waited for past OBSERVE s: a starved program (seen under
        # ThreadSanitizer beside the fuzz targets) connected again later than 3.6 s after its first
        # request, and the window check below still tells a late watchdog from a slow machine.
        while (behaviour == "stall" and len(peer.snapshot()) < 2 and proc.poll() is None
               and time.monotonic() < first + observe + 10):
            time.sleep(0.05)
    alive = proc.poll() is None
    if alive:
        os.killpg(proc.pid, signal.SIGKILL)
    proc.wait()
    check("still running while observed", alive, f"status {proc.returncode}")
    if first is None:
        return
    conns = peer.snapshot()
    expected = REQUEST.format(path="/favicon.ico").encode()
    if ipv6:
        expected = expected.replace(b"Host: 127.0.0.1", b"Host: [::1]")
    texts = {r for c in conns for _, r in c.requests}
    check("exact request text", texts == {expected}, repr(texts))
    if behaviour == "normal":
        times = [t for t, _ in conns[0].requests if t <= first + observe]
        check("one connection", len(conns) == 1, f"{len(conns)}")
        # Never more than the period allows; fewer only where a sanitized program is starved.
        check(f"no more than one request per {period} s", len(times) <= observe / period + 2, f"{len(times)} in {observe} s")
        timed_check(f"about one request per {period} s", observe / period * 0.7 <= len(times),
                    f"{len(times)} in {observe} s")
        check("some requests while observed", len(times) >= 3, f"{len(times)} in {observe} s")
    else:
        check("re-opened after the stall", len(conns) >= 2, f"{len(conns)} connections")
        if len(conns) >= 2:
            delay = conns[1].accepted - conns[0].requests[-1][0]
            timed_check("new connection 3.0 to 3.3 s after the last activity", 2.995 <= delay <= 3.3, f"{delay:.4f} s")
            check("new connection not before 3 s after the last activity", 2.995 <= delay <= 6, f"{delay:.4f} s")


def main():
    scenario = sys.argv[1]
    if scenario == "program":
        scenario_program(sys.argv[2:])
    else:
        globals()["scenario_" + scenario](sys.argv[2])
    if failures:
        print(f"{len(failures)} failed", flush=True)
        sys.exit(1)
    print("all passed", flush=True)


if __name__ == "__main__":
    main()
