#!/usr/bin/env python3
"""Prints run.sh's figures (one "SECTION ROW COLUMN key=value..." line each) as one table."""
import math
import sys


def parse(path):
    meta, rows = {}, {}
    for line in open(path):
        words = line.split()
        if not words:
            continue
        if words[0] == "meta":
            meta[words[1]] = " ".join(words[2:])
            continue
        if len(words) < 3:
            continue
        values = {}
        for w in words[3:]:
            if "=" in w:
                k, v = w.split("=", 1)
                try:
                    values[k] = float(v)
                except ValueError:
                    pass
        rows[tuple(words[:3])] = values
    return meta, rows


def num(x, digits=1):
    if x is None or (isinstance(x, float) and math.isnan(x)):
        return "-"
    if abs(x) >= 1e5:
        return "%.0f" % x
    return "%.*f" % (digits, x)


def ratio(a, b):
    if a is None or b is None or b == 0 or math.isnan(a) or math.isnan(b):
        return "-"
    return "%.2f" % (a / b)


def table(title, header, lines):
    print(title)
    widths = [max(len(str(r[i])) for r in [header] + lines) for i in range(len(header))]
    for r in [header] + lines:
        print("  " + "  ".join(str(c).rjust(w) if i else str(c).ljust(w) for i, (c, w) in enumerate(zip(r, widths))))
    print()


def main():
    meta, rows = parse(sys.argv[1])
    get = lambda *key: rows.get(key)
    val = lambda key, k: (rows.get(key) or {}).get(k)
    print("trovik probe benchmarks: nproc=%s, kernel %s" % (meta.get("nproc", "?"), meta.get("kernel", "?")))
    print("tools: %s" % meta.get("versions", "?").replace("_", " "))
    print()

    tools = ["trovik", "trovik-noadmin", "ping", "fping"]
    if any(k[0] == "accuracy" for k in rows):
        lines = []
        for link, name in (("veth", "plain veth"), ("delay10", "10 ms each way"), ("veth6", "plain veth, IPv6"),
                           ("delay10-6", "10 ms each way, IPv6")):
            if not any(k[:2] == ("accuracy", link) for k in rows):
                continue
            for tool in ["trovik", "trovik-noadmin", "ping", "ping-U", "fping"]:
                r = get("accuracy", link, tool) or {}
                f = get("accuracy", link, "fping") or {}
                lines.append([name, tool, num(r.get("wire_median_ms"), 3), num(r.get("matched"), 0),
                              num(r.get("median_us")), num(r.get("p99_us")), num(r.get("mean_us")),
                              ratio(r.get("median_us"), f.get("median_us")), ratio(r.get("p99_us"), f.get("p99_us"))])
        table("1. Accuracy: |recorded round trip - round trip on the wire| in us (capture on va, time stamps: %s)"
              % meta.get("tstype", "?"),
              ["link", "tool", "wire ms", "probes", "median", "p99", "mean(signed)", "median/fping", "p99/fping"], lines)

    if any(k[0] == "http_accuracy" for k in rows):
        lines = []
        for link, name in (("veth", "plain veth"), ("delay10", "10 ms each way")):
            ref = get("http_accuracy", link, "httping-Q") or {}
            for tool in ["trovik", "trovik-before", "httping-Q"]:
                r = get("http_accuracy", link, tool)
                if r is None:
                    continue
                lines.append([name, tool, num(r.get("wire_median_ms"), 3), num(r.get("matched"), 0),
                              num(r.get("median_us")), num(r.get("p99_us")), num(r.get("mean_us")),
                              ratio(r.get("median_us"), ref.get("median_us")), ratio(r.get("p99_us"), ref.get("p99_us"))])
        table("1b. HTTP accuracy: |recorded round trip - request to reply's end on the wire| in us (capture on va)",
              ["link", "tool", "wire ms", "requests", "median", "p99", "mean(signed)", "median/httping", "p99/httping"],
              lines)

    if any(k[0] == "loss" for k in rows):
        lines = []
        for pattern, name in (("random", "20 % random"), ("every5", "every 5th")):
            for tool in tools:
                r = get("loss", pattern, tool)
                if r is None:
                    continue
                lost = r.get("lost")
                if lost is None and "sent" in r and "replies" in r:
                    lost = r["sent"] - r["replies"]
                dropped = r.get("dropped")
                diff = lost - dropped if lost is not None and dropped is not None else None
                lines.append([name, tool, num(r.get("sent"), 0), num(lost, 0), num(dropped, 0), num(diff, 0),
                              num(r.get("unaccounted"), 0)])
        table("2. Loss: counted lost (trovik: lossCount; ping/fping: sent - received) against the nftables drop counter",
              ["drop", "tool", "sent", "lost", "dropped", "lost-dropped", "unaccounted"], lines)

    if any(k[0] == "cost6" for k in rows):
        lines = []
        for n in ("1", "10"):
            fp = val(("cost6", n, "fping"), "us_per_probe")
            for col, name in (("trovik-probing", "trovik probing"), ("trovik-probing-before", "trovik probing before"),
                              ("noadmin-probing", "noadmin probing"), ("fping", "fping -6")):
                r = get("cost6", n, col)
                if r is not None:
                    lines.append([n, name, num(r.get("probes_per_s")), num(r.get("us_per_probe"), 2),
                                  ratio(r.get("us_per_probe"), fp)])
        table("3b. Cost over IPv6: CPU per probe at 50 probes/s per target, N targets on ::1",
              ["N", "program", "probes/s", "us/probe", "ratio to fping"], lines)

    if any(k[0] == "cost" for k in rows):
        lines = []
        cols = [("trovik-probing", "trovik probing"), ("trovik-probing-before", "trovik probing before"),
                ("noadmin-probing", "noadmin probing"),
                ("noadmin-probing-before", "noadmin probing before"),
                ("trovik-window", "trovik whole"), ("noadmin-window", "noadmin whole"),
                ("noadmin-window-before", "noadmin whole before"), ("fping", "fping")]
        # 10same: ten targets that are all 127.0.0.1
        for n in ("1", "10", "100", "10same"):
            fp = val(("cost", n, "fping"), "us_per_probe")
            for col, name in cols:
                r = get("cost", n, col)
                if r is None:
                    continue
                rss = r.get("rss_kib")
                lines.append([n.replace("10same", "10 same"), name, num(r.get("probes_per_s")), num(r.get("us_per_probe"), 2),
                              ratio(r.get("us_per_probe"), fp), num(r.get("cpu_us", 0) / 1e4 / COST_WINDOW(rows, n, col), 1),
                              num(r.get("threads"), 0), num(rss / 1024 if rss is not None and rss >= 0 else None, 1)])
        table("3. Cost: CPU per probe at 50 probes/s per target, N loopback targets (all threads, schedstat;"
              " 10 same: ten targets all 127.0.0.1); threads and resident MiB at the window's end",
              ["N", "program", "probes/s", "us/probe", "ratio to fping", "CPU %", "threads", "RSS MiB"], lines)

    if any(k[0] == "pacing" for k in rows):
        lines = []
        for n in ("1", "100"):
            f = get("pacing", n, "fping") or {}
            for tool in tools:
                r = get("pacing", n, tool)
                if r is None:
                    continue
                lines.append([n, tool, num(r.get("requests"), 0), num(r.get("period_ms"), 4),
                              num(r.get("period_error_pct"), 3), num(r.get("jitter_median_us")),
                              num(r.get("jitter_p99_us")), ratio(r.get("jitter_p99_us"), f.get("jitter_p99_us")),
                              num(r.get("capture_dropped", 0), 0)])
        table("5. Pacing at 20 ms: requests on the wire (capture on lo), N loopback targets; jitter = |gap - mean period|",
              ["N", "tool", "requests", "period ms", "error %", "jitter median us", "jitter p99 us", "p99/fping",
               "capture drops"], lines)

    if any(k[0] == "pacing" and k[2].startswith("wake-floor") for k in rows):
        lines = []
        for n in ("1", "100"):
            f = get("pacing", n, "fping") or {}
            for tool, raised in (("wake-floor", "no"), ("wake-floor-raised", "yes")):
                r = get("pacing", n, tool)
                if r is not None:
                    lines.append([n, raised, num(r.get("wakes"), 0), num(r.get("late_median_us")),
                                  num(r.get("late_p99_us")), num(r.get("late_max_us")), num(r.get("jitter_median_us")),
                                  num(r.get("jitter_p99_us")), ratio(r.get("jitter_p99_us"), f.get("jitter_p99_us"))])
        table("5b. Wake-up floor: N threads sleeping to the same 20 ms schedule, sending nothing (bench/wake_floor;"
              " raised: at the pacers' priority); late = woken - due",
              ["N", "raised", "wakes", "late median us", "late p99 us", "late max us", "jitter median us",
               "jitter p99 us", "p99/fping"], lines)

    if any(k[0] == "rate" for k in rows):
        lines = []
        icmp_ref = None
        for kind, tool in (("icmp", "fping"), ("icmp", "ping"), ("icmp", "trovik"), ("icmp", "trovik-noadmin"),
                           ("http", "httping"), ("http", "trovik")):
            r = get("rate", kind, tool)
            if r is None:
                continue
            seconds = r.get("seconds") or (r.get("ms", 0) / 1000.0) or None
            sent, replies = r.get("sent"), r.get("replies")
            sends_per_s = sent / seconds if sent is not None and seconds else None
            replies_per_s = replies / seconds if replies is not None and seconds else None
            lost = r.get("lost")
            if lost is None and sent is not None and replies is not None:
                lost = sent - replies
            r["_rate"] = replies_per_s
            lines.append([kind, tool, num(sends_per_s, 0), num(replies_per_s, 0), num(lost, 0),
                          num(r.get("unaccounted"), 0)])
        fping = (get("rate", "icmp", "fping") or {}).get("_rate")
        ping = (get("rate", "icmp", "ping") or {}).get("_rate")
        httping = (get("rate", "http", "httping") or {}).get("_rate")
        for line in lines:
            r = get("rate", line[0], line[1])
            if line[0] == "icmp":
                line += [ratio(r["_rate"], fping), ratio(r["_rate"], ping)]
            else:
                line += [ratio(r["_rate"], httping), "-"]
        table("4. Rate: one target on loopback, period 0 (trovik: first phase only; lost counted after the 4 s sweep)",
              ["kind", "tool", "sent/s", "answered/s", "lost", "unaccounted", "answered/fping|httping", "answered/ping"],
              lines)

    if any(k[0] == "cost" for k in rows):
        lines = []
        for col, name in (("trovik-window", "trovik"), ("noadmin-window", "trovik-noadmin"),
                          ("noadmin-window-before", "trovik-noadmin before"),
                          ("trovik-probing", "probe_bench (raw)"), ("noadmin-probing", "probe_bench_noadmin"),
                          ("noadmin-probing-before", "probe_bench_noadmin before"), ("fping", "fping")):
            if not any(("cost", n, col) in rows for n in ("1", "100")):
                continue
            cells, ratios = [name], []
            for n in ("1", "100"):
                rss = val(("cost", n, col), "rss_kib")
                ok = rss is not None and rss >= 0
                cells.append(num(rss / 1024 if ok else None, 1))
                ratios.append(ratio(rss if ok else None, val(("cost", n, "fping"), "rss_kib")))
            lines.append(cells + ratios)
        table("5. Memory: resident (VmRSS, MiB) with 1 and 100 targets",
              ["program", "1 target", "100 targets", "1: /fping", "100: /fping"], lines)


def COST_WINDOW(rows, n, col):
    r = rows.get(("cost", n, col)) or {}
    # probes_per_s and requests give the window's length back
    if r.get("probes_per_s") and r.get("requests"):
        return r["requests"] / r["probes_per_s"]
    return float("nan")


if __name__ == "__main__":
    main()
