#!/usr/bin/env python3
"""What a real server's access log (tests/lib/http_servers.sh: SECONDS CONNECTION STATUS per
line) says about a prober's run, and the checks of issue-style figures against it.

    http_server_log.py figures LOG [FROM TO]      prints one line of figures (for bench/)
    http_server_log.py check KIND PERIOD PER_CONNECTION LOG SAMPLES [FIGURES_ONLY]
        KIND names the run; PER_CONNECTION is the server's request limit per connection
        (0 = none, 1 = one request per connection); SAMPLES is the harness's output
        (http_prober_run, one JSON line per report) or "-" where there is none (the
        program itself). Checks: requests/s within 3 % of the probe rate, no gap between two
        requests of 1 s or more (the longest printed), the connections the limit implies, and from the store (where
        there is one) every answered request counted and none lost.
"""
import json
import os
import sys


def read_log(path, start=None, end=None):
    """[(seconds, connection, status)] in order of arrival; only requests between start and end."""
    rows = []
    for line in open(path):
        parts = line.split()
        if len(parts) < 3 or parts[2] == "408":
            continue
        t = float(parts[0])
        if (start is None or t >= start) and (end is None or t <= end):
            rows.append((t, parts[1], int(parts[2])))
    rows.sort(key=lambda r: r[0])
    return rows


def connections(rows):
    """Runs of requests on one connection, in order: [(connection, [times])]."""
    runs = []
    for t, c, _ in rows:
        if runs and runs[-1][0] == c:
            runs[-1][1].append(t)
        else:
            runs.append((c, [t]))
    return runs


def figures(rows):
    times = [r[0] for r in rows]
    gaps = [b - a for a, b in zip(times, times[1:])]
    runs = connections(rows)
    # The time from a connection's last request to the next connection's first: the server's
    # close, the prober's new connection and its request.
    switches = sorted(b[1][0] - a[1][-1] for a, b in zip(runs, runs[1:]))
    span = times[-1] - times[0] if len(times) > 1 else 0
    return {
        "requests": len(rows),
        "seconds": span,
        "rate": (len(times) - 1) / span if span > 0 else 0,
        "max_gap_ms": 1000 * max(gaps) if gaps else 0,
        "connections": len(runs),
        "per_connection": sorted({len(r[1]) for r in runs[:-1]}),
        "switch_ms_median": 1000 * switches[len(switches) // 2] if switches else 0,
        "switch_ms_max": 1000 * switches[-1] if switches else 0,
        "statuses": sorted({r[2] for r in rows}),
    }


def show(f):
    return (f"requests={f['requests']} seconds={f['seconds']:.2f} rate={f['rate']:.3f} "
            f"max_gap_ms={f['max_gap_ms']:.2f} connections={f['connections']} "
            f"switch_ms_median={f['switch_ms_median']:.2f} switch_ms_max={f['switch_ms_max']:.2f}")


failures = []


def check(name, ok, detail="", timing=False):
    """timing: a bound on time, printed as a figure where sanitizers slow everything down."""
    if timing and os.environ.get("TROVIK_SANITIZER"):
        print(f"figure: {name} ({detail})", flush=True)
        return
    print(("ok: " if ok else "FAIL: ") + name + (f" ({detail})" if detail else ""), flush=True)
    if not ok:
        failures.append(name)


def main():
    if sys.argv[1] == "figures":
        start = float(sys.argv[3]) if len(sys.argv) > 3 else None
        end = float(sys.argv[4]) if len(sys.argv) > 4 else None
        print(show(figures(read_log(sys.argv[2], start, end))))
        return
    kind, period, limit, log, samples = sys.argv[2], float(sys.argv[3]), int(sys.argv[4]), sys.argv[5], sys.argv[6]
    rows = read_log(log)
    f = figures(rows)
    print(f"{kind}: {show(f)}", flush=True)
    if not rows:
        check(f"{kind}: the server saw requests", False)
        sys.exit(1)
    rate = 1 / period
    check(f"{kind}: requests/s within 3 % of {rate:.2f}", abs(f["rate"] - rate) <= 0.03 * rate,
          f"{f['rate']:.3f} over {f['seconds']:.1f} s", timing=True)
    check(f"{kind}: every request answered 200", f["statuses"] == [200], f"{f['statuses']}")
    print(f"figure: {kind}: longest gap between two requests {f['max_gap_ms']:.2f} ms", flush=True)
    # The fault: a closed connection left until the 3 s watchdog. A scheduler's hiccup on a loaded
    # machine (Wine's above all) is far shorter; under a sanitizer, beside the other sanitized tests
    # on 2 cores, python's server and the prober together have left 1.1 s, so there 2 s is the bound.
    most_ms = 2000 if os.environ.get("TROVIK_SANITIZER") else 1000
    check(f"{kind}: no gap between two requests of {most_ms // 1000} s or more", f["max_gap_ms"] < most_ms,
          f"{f['max_gap_ms']:.2f} ms")
    n = f["requests"]
    if limit == 0:
        check(f"{kind}: one connection", f["connections"] == 1, f"{f['connections']}")
    else:
        expected = -(-n // limit)
        check(f"{kind}: a new connection every {limit} requests",
              f["connections"] == expected and f["per_connection"] in ([limit], []),
              f"{f['connections']} connections for {n} requests, full ones of {f['per_connection']}")
    if samples != "-":
        reports = [json.loads(line) for line in open(samples) if '"hosts"' in line]
        number, replies, lost, _, _ = reports[-1]["hosts"][0]
        check(f"{kind}: no probe counted lost", lost == 0, f"{lost}")
        # The harness's last report comes a little before its end: the log holds a few more.
        check(f"{kind}: every request answered but the one in flight, no more replies than requests",
              0 <= number - replies <= 1 and replies <= n, f"{replies} replies of {number} sent, {n} logged")
    if failures:
        print(f"{len(failures)} failed", flush=True)
        sys.exit(1)
    print("all passed", flush=True)


if __name__ == "__main__":
    main()
