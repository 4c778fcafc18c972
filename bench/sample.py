#!/usr/bin/env python3
"""CPU per probe and resident memory of a command, measured from outside.

    sample.py NAMESPACE WARMUP WINDOW COMMAND...

Starts COMMAND (already prefixed with `ip netns exec NAMESPACE` by the caller, so its pid is
the program's own), waits WARMUP seconds, then measures over WINDOW seconds the CPU time of all
its threads (/proc/PID/task/*/schedstat, nanoseconds) and the echo requests counted by the
nftables counter `inet bench requests` in NAMESPACE; reads VmRSS at the end, then ends the
command (SIGTERM, SIGKILL after 3 s). Prints one line:
    cpu_us=X requests=N us_per_probe=X probes_per_s=X rss_kib=N threads=N
"""
import os
import signal
import subprocess
import sys
import time


def cpu_ns(pid):
    total = 0
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return None
    for tid in tasks:
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread that just ended
    return total


def requests(namespace):
    out = subprocess.run(["ip", "netns", "exec", namespace, "nft", "list", "counter", "inet", "bench",
                          "requests"], capture_output=True, text=True).stdout
    for word in out.replace(",", " ").split("packets")[1:2]:
        return int(word.split()[0])
    return 0


def rss_kib(pid):
    try:
        for line in open("/proc/%d/status" % pid):
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    except OSError:
        pass
    return -1


def threads(pid):
    try:
        return len(os.listdir("/proc/%d/task" % pid))
    except OSError:
        return -1


def main():
    namespace, warmup, window = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    command = sys.argv[4:]
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(warmup)
        c0, r0, t0 = cpu_ns(child.pid), requests(namespace), time.monotonic()
        time.sleep(window)
        c1, r1, t1 = cpu_ns(child.pid), requests(namespace), time.monotonic()
        rss = rss_kib(child.pid)
        tasks = threads(child.pid)
        alive = child.poll() is None
    finally:
        if child.poll() is None:
            child.send_signal(signal.SIGTERM)
            try:
                child.wait(3)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
    if not alive or c0 is None or c1 is None:
        print("cpu_us=nan requests=0 us_per_probe=nan probes_per_s=nan rss_kib=-1 threads=-1 ended_early=1")
        return
    cpu = (c1 - c0) / 1000.0
    n = r1 - r0
    print("cpu_us=%.0f requests=%d us_per_probe=%.2f probes_per_s=%.1f rss_kib=%d threads=%d" % (
        cpu, n, cpu / n if n else float("nan"), n / (t1 - t0), rss, tasks))


if __name__ == "__main__":
    main()
