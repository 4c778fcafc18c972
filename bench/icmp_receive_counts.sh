#!/usr/bin/env bash
# Receives per listen thread of the raw-socket prober with 1 and 20 targets on loopback, at the
# default period, counted by the kernel's syscall tracepoints (perf stat --per-thread): the
# program runs unchanged and untraced. Each run has a fresh network namespace, so only its own
# ICMP is there to receive. Needs root and perf; prints figures, passes or fails nothing.
#
#   bench/icmp_receive_counts.sh [BUILD_DIR] [SECONDS]     (defaults: build, 10)
#   PROBE=path/to/icmp_probe bench/icmp_receive_counts.sh  (another build of the same driver)
set -u
build=${1:-build} seconds=${2:-10}
probe=${PROBE:-$build/tests/icmp_probe}
[ "$(id -u)" -eq 0 ] || { echo "needs root (raw sockets, namespaces)"; exit 1; }
command -v perf >/dev/null || { echo "needs perf (linux-perf)"; exit 1; }
[ -x "$probe" ] || { echo "no $probe"; exit 1; }
events=syscalls:sys_enter_recvfrom,syscalls:sys_enter_poll,syscalls:sys_enter_ppoll

for n in 1 20; do
  ns=trkbench$$x$RANDOM
  ip netns add $ns || exit 1
  ip netns exec $ns ip link set lo up
  targets=$(seq -f "127.0.0.%g" 1 $n)
  out=$(mktemp /tmp/trovik-bench.XXXXXX)
  # shellcheck disable=SC2086
  ip netns exec $ns "$probe" -r 1000 $targets >"$out" 2>&1 &
  pid=$!
  sleep 1
  perf stat --per-thread -x, -e $events -p $pid -- sleep "$seconds" 2>"$out.perf"
  kill $pid; wait $pid 2>/dev/null
  ip netns delete $ns
  # -x, lines: comm-tid,count,unit,event,...  Listen threads are the ones that receive.
  awk -F, -v n=$n -v s="$seconds" '
    $4 ~ /recvfrom/ && $2 + 0 > 0 { r[$1] = $2 }
    $4 ~ /poll/ && $2 + 0 > 0 { p[$1] += $2 }
    END {
      k = 0; total = 0; polls = 0
      for (t in r) {
        if (k == 0 || r[t] < lo) lo = r[t]
        if (k == 0 || r[t] > hi) hi = r[t]
        k++; total += r[t]; polls += p[t]
      }
      if (k == 0) { print n " targets: no receives counted"; exit }
      printf "%2d targets, %d s: %d listen threads; recvfrom per thread %.1f/s (min %.1f, max %.1f); all threads %.1f/s; polls %.1f/s\n",
        n, s, k, total / k / s, lo / s, hi / s, total / s, polls / s
    }' "$out.perf"
  rm -f "$out" "$out.perf"
done
