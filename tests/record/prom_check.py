"""Asks a Prometheus server (127.0.0.1:PORT) what it scraped from trovik and checks it.
Usage: prom_check.py PORT HTTP_TARGET. Prints the figures; exits 1 on a mismatch."""
import json
import math
import sys
import urllib.parse
import urllib.request

port, http_target = sys.argv[1], sys.argv[2]
failures = []


def query(expr):
    url = "http://127.0.0.1:%s/api/v1/query?%s" % (port, urllib.parse.urlencode({"query": expr}))
    with urllib.request.urlopen(url, timeout=10) as r:
        answer = json.load(r)
    if answer["status"] != "success":
        failures.append("%s: %s" % (expr, answer))
        return {}
    return {(s["metric"].get("target"), s["metric"].get("kind"), s["metric"].get("quantile")): float(s["value"][1])
            for s in answer["data"]["result"]}


def value(expr, target, quantile=None):
    for (t, _, q), v in query(expr).items():
        if t == target and q == quantile:
            return v
    failures.append("no %s for %s" % (expr, target))
    return math.nan


def expect(label, ok):
    print(("ok: " if ok else "FAIL: ") + label)
    if not ok:
        failures.append(label)


expected = {("127.0.0.1", "icmp"), ("127.0.0.9", "icmp"), (http_target, "http")}
up = query('up{job="trovik"}')
expect("up is 1", list(up.values()) == [1.0])
for name in ("trovik_probes_sent_total", "trovik_replies_total", "trovik_lost_total", "trovik_send_failed_total",
             "trovik_round_trip_last_seconds", "trovik_round_trip_window_avg_seconds", "trovik_jitter_window_seconds",
             "trovik_round_trip_seconds_count"):
    series = {(t, k) for t, k, _ in query(name)}
    expect("%s: one series per target, kinds icmp and http, the label unescaped (%d)" % (name, len(series)),
           series == expected)
replies = {t: v for (t, _, _), v in query("trovik_replies_total").items()}
print("replies_total", replies)
expect("replies from 127.0.0.1", replies.get("127.0.0.1", 0) >= 50)
expect("replies from the HTTP server (404 is a reply)", replies.get(http_target, 0) >= 20)
expect("no replies from the silent 127.0.0.9", replies.get("127.0.0.9") == 0)
expect("127.0.0.9 lost", value("trovik_lost_total", "127.0.0.9") >= 10)
for expr in ("trovik_round_trip_seconds_count - trovik_replies_total",
             'trovik_round_trip_seconds_bucket{le="+Inf"} - ignoring(le) trovik_round_trip_seconds_count'):
    values = list(query(expr).values())
    expect("%s is 0 for every target" % expr, len(values) == 3 and all(v == 0 for v in values))
flight = query("trovik_probes_sent_total - trovik_replies_total - trovik_lost_total - trovik_send_failed_total")
expect("sent = replies + lost + failed + the few in flight %s" % sorted(flight.values()),
       len(flight) == 3 and all(0 <= v <= 400 for v in flight.values()))
q = [value("trovik_round_trip_window_quantile_seconds", "127.0.0.1", x) for x in ("0.5", "0.95", "0.99")]
lo, hi = value("trovik_round_trip_window_min_seconds", "127.0.0.1"), value("trovik_round_trip_window_max_seconds", "127.0.0.1")
print("127.0.0.1 window: min %.6f p50 %.6f p95 %.6f p99 %.6f max %.6f" % (lo, q[0], q[1], q[2], hi))
expect("min <= p50 <= p95 <= p99 <= max", lo <= q[0] <= q[1] <= q[2] <= hi)
expect("the silent target's window figures are not numbers",
       math.isnan(value("trovik_round_trip_window_avg_seconds", "127.0.0.9")))
p99 = query('histogram_quantile(0.99, sum by (le) (rate(trovik_round_trip_seconds_bucket{kind="icmp"}[10s])))')
v = list(p99.values())
print("histogram_quantile(0.99) over the ICMP targets: %s s" % v)
expect("the buckets aggregate into a quantile", len(v) == 1 and 0 < v[0] <= 4)
sys.exit(1 if failures else 0)
