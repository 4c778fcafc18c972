#!/usr/bin/env python3
"""Send times against the schedule, from a capture of the echo requests of one tool's run.

    pacing.py CAPTURE PERIOD_MS [SKIP_S]

Per destination: the requests' times on the wire from SKIP_S (default 1) after the first on; the
mean period is (last - first) / (requests - 1), the jitter |gap - mean period| of every gap
between consecutive requests. Prints one line over all destinations:
    targets=N requests=N period_ms=X period_error_pct=X jitter_median_us=X jitter_p99_us=X
(period_ms: the mean of the destinations' mean periods; period_error_pct: against PERIOD_MS),
then drift_us=X skipped=N: how far the last minute's median phase to the requested schedule lies
from the first minute's (the destination farthest off), and the slots without a request.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "net"))
from icmp_wire_check import packets  # noqa: E402


def main():
    path, period = sys.argv[1], float(sys.argv[2])
    skip = float(sys.argv[3]) if len(sys.argv) > 3 else 1.0
    times = {}
    for when, ip in packets(path):
        if len(ip) < 28 or ip[9] != 1 or ip[(ip[0] & 15) * 4] != 8:
            continue
        times.setdefault(bytes(ip[16:20]), []).append(when)
    periods, jitter, requests, drifts, skipped = [], [], 0, [], 0
    slot = period / 1000
    for dst, ts in times.items():
        ts = [t for t in ts if t >= ts[0] + skip]
        if len(ts) < 3:
            continue
        requests += len(ts)
        mean = (ts[-1] - ts[0]) / (len(ts) - 1)
        periods.append(mean * 1000)
        jitter += [abs((b - a) - mean) * 1e6 for a, b in zip(ts, ts[1:])]
        # Against the requested schedule: each request's phase to its slot, the first minute's
        # median against the last minute's, and the slots that went without a request.
        phase = [(t, (t - ts[0]) - round((t - ts[0]) / slot) * slot) for t in ts]
        first = sorted(p for t, p in phase if t - ts[0] <= 60)
        last = sorted(p for t, p in phase if ts[-1] - t <= 60)
        drifts.append((last[len(last) // 2] - first[len(first) // 2]) * 1e6)
        skipped += round((ts[-1] - ts[0]) / slot) + 1 - len(ts)
    jitter.sort()
    pick = lambda q: jitter[min(len(jitter) - 1, int(q * len(jitter)))] if jitter else -1
    mean_period = sum(periods) / len(periods) if periods else -1
    print("targets=%d requests=%d period_ms=%.4f period_error_pct=%.3f jitter_median_us=%.1f jitter_p99_us=%.1f"
          " drift_us=%.1f skipped=%d" % (
              len(periods), requests, mean_period, (mean_period - period) / period * 100 if periods else -1,
              pick(0.5), pick(0.99), max(drifts, key=abs) if drifts else 0, skipped))


if __name__ == "__main__":
    main()
