# The echo-service prober's requests leave on a fixed schedule: as an unprivileged user, in a
# namespace of its own with ping_group_range open, 5 s of requests to 127.0.0.1 captured on lo;
# the mean time between them is within 1 % of the 20 ms asked for.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/net/icmp_lib.sh"
need_root "network namespaces"
for t in tcpdump python3 setpriv; do command -v $t >/dev/null || skip "$t is not installed"; done
ECHO_PROBE=$BUILD_DIR/tests/echo_probe
[ -x "$ECHO_PROBE" ] || { echo "no $ECHO_PROBE"; exit 1; }
new_namespace NS e || exit 1
ip netns exec $NS sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
IN=$NS start_capture period lo || exit 1
ip netns exec $NS setpriv --reuid=65534 --regid=65534 --clear-groups "$ECHO_PROBE" run 0.02 127.0.0.1 \
  >"$WORK/echo.out" 2>"$WORK/echo.err" </dev/null &
pid=$!
kill_later $pid
for i in $(seq 100); do grep -q "^t=6 " "$WORK/echo.out" && break; sleep 0.1; done
grep -q "^t=6 " "$WORK/echo.out" || fail "no report t=6: $(cat "$WORK/echo.out" "$WORK/echo.err")"
kill $pid 2>/dev/null; wait $pid 2>/dev/null
stop_capture period
# Requests from the second on, where the prober runs steadily: their mean gap and spread.
python3 - "$WORK/period.pcap" "$(dirname "$WIRE_CHECK")" >"$WORK/period.figures" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from icmp_wire_check import packets
times = [t for t, ip in packets(sys.argv[1])
         if len(ip) >= 28 and ip[9] == 1 and ip[(ip[0] & 15) * 4] == 8]
times = [t for t in times if t >= times[0] + 1] if times else []
gaps = sorted((b - a) * 1000 for a, b in zip(times, times[1:]))
mean = (times[-1] - times[0]) * 1000 / (len(times) - 1) if len(times) > 1 else -1
print("requests=%d period_ms=%.4f gap_median_ms=%.3f gap_p1_ms=%.3f gap_p99_ms=%.3f" % (
    len(times), mean, gaps[len(gaps) // 2] if gaps else -1, gaps[len(gaps) // 100] if gaps else -1,
    gaps[len(gaps) * 99 // 100] if gaps else -1))
PY
cat "$WORK/period.figures"
# Under a sanitizer, beside the other tests on a small machine, the pacer is starved at times:
# the figures above are printed only there.
if timing_bounded; then
  at_least "requests in 4 s or more" "$(sed -n 's/^requests=\([0-9]*\).*/\1/p' "$WORK/period.figures")" 200
  period=$(sed -n 's/.* period_ms=\([0-9.-]*\).*/\1/p' "$WORK/period.figures")
  at_least "mean period in ms" "$period" 19.8
  at_most "mean period in ms" "$period" 20.2
fi
finish
