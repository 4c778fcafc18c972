#!/usr/bin/env bash
# Soak: the real raw-socket prober (tests/fault/fault_probe.cpp) on 10 loopback targets at a
# period of 0.001 s for an hour, in a network namespace of its own, printing every minute the
# resident memory, threads, descriptors and CPU of the process and the probes of the hosts. Both
# should stay flat. Every host's sequence starts below 2^32 so that it wraps half-way through the
# run (the cycle numbers go 4294967295, 0, 1, ... through FillEchoPayload and the replies'
# MatchEchoReply). Not part of CI; it prints figures and judges nothing but what a soak must
# show: no loss on loopback, every probe answered, the wrap passed.
#   bench/soak.sh [--minutes N] [--build DIR]      (default 60 minutes, build/; needs root)
set -u
minutes=60
build=$(cd "$(dirname "$0")/.." && pwd)/build
while [ $# -gt 0 ]; do
  case $1 in
    --minutes) minutes=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "usage: bench/soak.sh [--minutes N] [--build DIR]"; exit 2 ;;
  esac
done
probe=$build/tests/fault_probe
[ -x "$probe" ] || { echo "no $probe: cmake --build $build --target fault_probe"; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "needs root (a network namespace, raw ICMP sockets)"; exit 1; }
work=$(mktemp -d /tmp/trovik-soak.XXXXXX)
ns=trksoak$$
ip netns add $ns || exit 1
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; ip netns delete $ns 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
ip netns exec $ns ip link set lo up

# 1000 probes a second per host on the fixed schedule: wrap half-way.
wrap=$((minutes * 60 * 1000 / 2))
targets=$(for i in $(seq 10); do echo 127.0.0.$i; done)
# shellcheck disable=SC2086
ip netns exec $ns "$probe" -p 0.001 -r 60 -t $((minutes * 60)) -w $wrap $targets >"$work/out" 2>"$work/err" &
pid=$!
echo "soak: 10 loopback targets, period 0.001 s, $minutes min; the sequence wraps after $wrap probes"
printf '%6s %10s %8s %5s %7s %12s %12s %8s %10s\n' min rss_kb threads fds cpu_% sent_min sent_max losses waiting
last_cpu=0
for m in $(seq "$minutes"); do
  t="t=$((m * 60)).0"
  while ! awk -v t="$t" '$1 == t { on = 1 } on && $0 == "end" { f = 1; exit } END { exit !f }' "$work/out"; do
    kill -0 $pid 2>/dev/null || { echo "soak: the prober ended:"; tail -n 20 "$work/out" "$work/err"; exit 1; }
    sleep 1
  done
  report=$(awk -v t="$t" '$1 == t { on = 1 } on { print } on && $0 == "end" { exit }' "$work/out")
  head=$(head -1 <<<"$report")
  field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$head"; }
  cpu=$(field cpu)
  hosts=$(grep '^host=' <<<"$report")
  printf '%6d %10s %8s %5s %7s %12s %12s %8s %10s\n' "$m" "$(field rss_kb)" "$(field tasks)" "$(field fds)" \
    "$(awk -v a="$last_cpu" -v b="$cpu" 'BEGIN { printf "%.1f", (b - a) / 60 * 100 }')" \
    "$(sed 's/.*sent=\([0-9]*\).*/\1/' <<<"$hosts" | sort -n | head -1)" \
    "$(sed 's/.*sent=\([0-9]*\).*/\1/' <<<"$hosts" | sort -n | tail -1)" \
    "$(sed 's/.*losses=\([0-9]*\).*/\1/' <<<"$hosts" | awk '{ s += $1 } END { print s }')" \
    "$(sed 's/.*waiting=\([0-9]*\).*/\1/' <<<"$hosts" | awk '{ s += $1 } END { print s }')"
  last_cpu=$cpu
done
final=$hosts
status=0
losses=$(sed 's/.*losses=\([0-9]*\).*/\1/' <<<"$final" | awk '{ s += $1 } END { print s }')
short=$(awk '{ for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
  if (v["replies"] + 3 < v["sent"]) print v["host"] ":" v["sent"] "/" v["replies"] }' <<<"$final")
wrapped=$(sed 's/.*sent=\([0-9]*\).*/\1/' <<<"$final" | awk -v w="$wrap" '$1 <= w { n++ } END { print n + 0 }')
echo "soak: losses $losses; hosts with unanswered probes (host:sent/replies): ${short:-none};" \
  "hosts that did not pass 2^32: $wrapped"
[ "$losses" -eq 0 ] && [ -z "$short" ] && [ "$wrapped" -eq 0 ] || status=1
echo "soak: $([ $status -eq 0 ] && echo "flat figures above, no loss, the wrap passed" || echo "FAILED")"
exit $status
