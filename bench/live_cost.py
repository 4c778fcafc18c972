"""One row of the live frame-cost table: runs the real program with N loopback ICMP targets
(DISPLAY and the preload library from the environment), and over a window after a warm-up
prints presented frames/s, CPU % of a core for the whole process and per thread group (main
thread: the frame loop and the GL's own work on it; llvmpipe: Mesa's rasteriser threads;
probers: every other thread), and draw calls and vertices per frame.
Usage: live_cost.py PROGRAM TARGETS COUNTER_LIB WORK_DIR [WARMUP_S WINDOW_S [VIEW]]
VIEW: graph (the default) or both (option -m: the histogram over the graph)."""
import os
import subprocess
import sys
import time


def threads(pid):
    """{tid: (group, ns on CPU)} of the process now."""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            comm = open(f"/proc/{pid}/task/{tid}/comm").read().strip()
            ns = int(open(f"/proc/{pid}/task/{tid}/schedstat").read().split()[0])
        except OSError:
            continue
        group = "main" if int(tid) == pid else "llvmpipe" if comm.startswith("llvmpipe") else "probers"
        out[int(tid)] = (group, ns)
    return out


def counts(path):
    try:
        return [int(v) for v in open(path).read().split()[:3]]
    except (OSError, ValueError):
        return [0, 0, 0]


def main():
    program, n, lib, work = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    warmup = float(sys.argv[5]) if len(sys.argv) > 5 else 2
    window = float(sys.argv[6]) if len(sys.argv) > 6 else 5
    view = sys.argv[7] if len(sys.argv) > 7 else "graph"
    counter = os.path.join(work, f"frames-{n}-{view}")
    args = [program, "-t", f"frame cost {n}"] + (["-m"] if view == "both" else [])
    for i in range(n):
        args += ["-h", f"127.0.0.{i + 1}"]
    env = dict(os.environ, LD_PRELOAD=lib, FRAME_COUNTER_FILE=counter)
    proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(warmup)
        if proc.poll() is not None:
            print(f"| {n:7d} | {view:5s} | the program ended with status {proc.returncode} |")
            return
        c0, t0, w0 = counts(counter), threads(proc.pid), time.monotonic()
        time.sleep(window)
        c1, t1, w1 = counts(counter), threads(proc.pid), time.monotonic()
    finally:
        proc.kill()
        proc.wait()
    wall = w1 - w0
    groups = {"main": 0, "llvmpipe": 0, "probers": 0}
    for tid, (group, ns) in t1.items():
        groups[group] += ns - t0.get(tid, (group, 0))[1]
    pct = {g: v / 1e9 / wall * 100 for g, v in groups.items()}
    frames = c1[0] - c0[0]
    per = max(frames, 1)
    print(f"| {n:7d} | {view:5s} | {frames / wall:8.1f} | {sum(pct.values()):7.1f} | {pct['main']:6.1f} | {pct['llvmpipe']:8.1f} |"
          f" {pct['probers']:7.1f} | {(c1[1] - c0[1]) / per:7.1f} | {(c1[2] - c0[2]) / per:10.0f} |")


main()
