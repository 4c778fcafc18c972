#!/usr/bin/env bash
# Send times over an hour: both ICMP probers (bench/probe_bench, probe_bench_noadmin) side by
# side, each on one loopback target at the default 20 ms in a network namespace of its own, the
# echo requests captured on lo; then bench/pacing.py on each capture: mean period, jitter, the
# drift of the last minute's phase against the first's, and the slots skipped after a stall.
# Not part of CI; prints figures.
#   bench/pacing_hour.sh [--minutes N] [--build DIR]      (default 60 minutes, build/; needs root)
set -u
minutes=60
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
while [ $# -gt 0 ]; do
  case $1 in
    --minutes) minutes=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "usage: bench/pacing_hour.sh [--minutes N] [--build DIR]"; exit 2 ;;
  esac
done
[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces, raw ICMP sockets, a capture)"; exit 1; }
for p in probe_bench probe_bench_noadmin; do
  [ -x "$build/bench/$p" ] || { echo "no $build/bench/$p: cmake --build $build --target $p"; exit 1; }
done
command -v tcpdump >/dev/null || { echo "tcpdump is not installed"; exit 1; }
work=$(mktemp -d /tmp/trovik-pacing-hour.XXXXXX)
chmod 755 "$work" # tcpdump drops to its own user before it writes
# The runs go on in subshells: what they leave is found here by the namespaces' names.
cleanup() {
  local ns
  for ns in trkpacetrovik$$ trkpacetrovik-noadmin$$; do
    ip netns pids "$ns" 2>/dev/null | xargs -r kill 2>/dev/null
    ip netns delete "$ns" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

run() { # name program
  local ns=trkpace$1$$ cap
  ip netns add "$ns" || return 1
  ip netns exec "$ns" ip link set lo up
  ip netns exec "$ns" sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
  ip netns exec "$ns" tcpdump -i lo --time-stamp-precision=nano --immediate-mode -U -B 32768 -n \
    -w "$work/$1.pcap" 'icmp[icmptype] == 8' 2>"$work/$1.pcap.log" &
  cap=$!
  for i in $(seq 100); do grep -q "listening on" "$work/$1.pcap.log" 2>/dev/null && break; sleep 0.05; done
  ip netns exec "$ns" "$build/bench/$2" -p 0.02 -d $((minutes * 60)) 127.0.0.1 >"$work/$1.out" 2>&1
  sleep 0.5
  kill -INT $cap
  wait $cap 2>/dev/null
  echo "$1: $(python3 "$root/bench/pacing.py" "$work/$1.pcap" 20)" \
    "capture_dropped=$(sed -n 's/^\([0-9]*\) packets dropped by kernel.*/\1/p' "$work/$1.pcap.log")"
}
echo "pacing over $minutes min: one loopback target at 20 ms, each prober in a namespace of its own"
run trovik probe_bench &
run trovik-noadmin probe_bench_noadmin &
wait %1 %2
