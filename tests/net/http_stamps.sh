# The HTTP prober's round trips are the kernel's: across the test bed (5 ms each way) to nginx in
# namespace b, each round trip the store records is compared with the capture on a's side of the
# link (request to the reply's last segment), and the prober is stopped (SIGSTOP) for 250 ms ten
# times while replies come in and wait in its socket. Timed by the kernel's stamps, those probes
# keep the round trip of the others, and every probe stays within microseconds of the capture;
# timed by the thread's clock readings they would show up to a quarter of a second, and a stamp
# taken for the wrong request would be a period (20 ms) off.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/testbed.sh"
source "$SOURCE_DIR/tests/lib/http_servers.sh"
need_root "network namespaces and packet capture"
missing=$(testbed_missing)
[ -z "$missing" ] || skip "test bed lacks: $missing"
for t in tcpdump python3; do command -v $t >/dev/null || skip "$t is not installed"; done
[ -z "$(http_server_missing nginx)" ] || skip "nginx is not installed"
testbed_up 5 || { fail "test bed"; finish; }
SERVER_NETNS=$TB_B SERVER_ADDRESS=$TB_ADDR_B start_http_server nginx || { fail "nginx in namespace b"; finish; }

ip netns exec "$TB_A" tcpdump -i va --time-stamp-precision=nano --immediate-mode -U -n -w "$WORK/wire.pcap" \
  "tcp port $SERVER_PORT" >"$WORK/wire.tcpdump" 2>&1 &
CAPTURE=$!
kill_later $CAPTURE
for i in $(seq 50); do grep -q "listening on" "$WORK/wire.tcpdump" && break; sleep 0.1; done
ip netns exec "$TB_A" env HTTP_RUN_DUMP=1 "$BUILD_DIR/tests/http_prober_run" 7 0.02 "$TB_ADDR_B:$SERVER_PORT/probe.txt" \
  >"$WORK/run.out" 2>"$WORK/run.err" &
RUN=$!
kill_later $RUN
# The stops begin once the connection answers.
for i in $(seq 100); do grep -q '"hosts":\[\[[0-9]*,[1-9]' "$WORK/run.out" && break; sleep 0.05; done
: >"$WORK/stops"
# Each stop's span is read from before the stop to after the continue: on a loaded machine date
# can start many milliseconds late, and a stopped prober sends nothing, so the one reply a stop can
# hold comes within the wire's 10 ms of its start. The pauses between stops step through the
# 20 ms period, so that the stops do not all fall at one phase of the probes where none is waiting.
for i in 1 2 3 4 5 6 7 8 9 10; do
  start=$(date +%s.%N)
  kill -STOP $RUN
  sleep 0.25
  kill -CONT $RUN
  echo "$start $(date +%s.%N)" >>"$WORK/stops"
  sleep "0.2$((i * 7 % 20 / 10))$((i * 7 % 10))"
done
wait $RUN
sleep 0.3
kill -INT $CAPTURE
wait $CAPTURE 2>/dev/null

last=$(grep '"hosts"' "$WORK/run.out" | tail -1)
echo "last report: $last"
read -r number replies lost min_rtt max_rtt <<<"$(python3 -c '
import json, sys
print(*json.loads(sys.argv[1])["hosts"][0])' "$last")"
at_least "replies recorded" "$replies" 150
check_eq "no probe lost" 0 "$lost"
held=$(python3 -c '
import sys
sys.path.insert(0, sys.argv[1])
from capture import tcp_segments
port = int(sys.argv[3])
stops = [tuple(map(float, line.split())) for line in open(sys.argv[4])]
replies = [t for t, sport, _, _, payload in tcp_segments(sys.argv[2]) if sport == port and payload]
print(sum(any(a <= t <= b for a, b in stops) for t in replies))' "$SOURCE_DIR/bench" "$WORK/wire.pcap" "$SERVER_PORT" "$WORK/stops")
at_least "replies that came in while the prober was stopped" "$held" 1
at_least "shortest round trip in s (the wire's 10 ms)" "$min_rtt" 0.009
# A reply timed through a stop would show up to 250 ms; the wire itself (wirefilter, a user-space
# program) adds some milliseconds now and then on a loaded machine.
at_most "longest round trip in s: no probe timed through a stop" "$max_rtt" \
  "$(awk -v m="$min_rtt" 'BEGIN { print m + 0.06 }')"

accuracy=$(python3 "$SOURCE_DIR/bench/accuracy.py" http "$WORK/wire.pcap" "$WORK/run.out" "$SERVER_PORT")
echo "against the capture: $accuracy"
matched=$(sed -n 's/.*matched=\([0-9]*\).*/\1/p' <<<"$accuracy")
median=$(sed -n 's/.*median_us=\([0-9.]*\).*/\1/p' <<<"$accuracy")
at_least "probes matched with the capture" "$matched" 150
# Both stamps are the kernel's, taken with the capture's on the same paths: a few microseconds
# apart, whatever the load. The clock read around the calls would add tens of microseconds to
# each (a figure only under a sanitizer); a stamp of the wrong request, a period.
if timing_bounded; then
  at_most "median |recorded - wire| in us: the kernel's stamps on both ends" "$median" 25
else
  echo "figure: median |recorded - wire| $median us"
fi
at_most "median |recorded - wire| in us: each request's own stamps" "$median" 2000
finish
