# Both ICMP probers' round trips are the kernel's: across the test bed (5 ms each way), the raw
# prober's process and the echo-service prober's (as nobody, ping_group_range open) are stopped
# (SIGSTOP) for 250 ms five times, while replies come in and wait in their sockets, and requests
# sent wait for their stamps. Timed by the kernel's stamps, those probes keep the round trip of
# the others; timed by the threads' own clock readings they would show a quarter of a second.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/testbed.sh"
source "$SOURCE_DIR/tests/net/icmp_lib.sh"
need_root "network namespaces and raw sockets"
missing=$(testbed_missing)
[ -z "$missing" ] || skip "test bed lacks: $missing"
command -v setpriv >/dev/null || skip "setpriv is not installed"
testbed_up 5 || { fail "test bed"; finish; }
ECHO_PROBE=$BUILD_DIR/tests/echo_probe
tb_a sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
IN=$TB_A start_probe stopped -p 0.02 -r 1 $TB_ADDR_B
ip netns exec "$TB_A" setpriv --reuid=65534 --regid=65534 --clear-groups "$ECHO_PROBE" run 0.02 $TB_ADDR_B \
  >"$WORK/echo.out" 2>"$WORK/echo.err" </dev/null &
PID_echo=$!
kill_later $PID_echo
wait_report stopped 2 30 || { fail "no report"; finish; }
for i in $(seq 50); do grep -q "^t=2 " "$WORK/echo.out" && break; sleep 0.1; done
for i in 1 2 3 4 5; do
  kill -STOP $PID_stopped $PID_echo
  sleep 0.25
  kill -CONT $PID_stopped $PID_echo
  sleep 0.3
done
t=$(sed -n 's/^t=\([0-9]*\) host=0 .*/\1/p' "$WORK/stopped.out" | tail -1)
wait_report stopped $((t + 2)) 20 || { fail "no report after the stops"; finish; }
last=$(grep "^t=$((t + 2)) " "$WORK/stopped.out")
echo "after the stops: $last"
stop_probe stopped
te=$(sed -n 's/^t=\([0-9]*\) host=0 .*/\1/p' "$WORK/echo.out" | tail -1)
for i in $(seq 30); do grep -q "^t=$((te + 1)) " "$WORK/echo.out" && break; sleep 0.1; done
echo_last=$(grep "^t=$((te + 1)) " "$WORK/echo.out")
echo "echo prober after the stops: $echo_last"
kill $PID_echo 2>/dev/null; wait $PID_echo 2>/dev/null
echo_max=$(sed -n 's/.* max_ms=\([0-9.]*\).*/\1/p' <<<"$echo_last")
echo_min=$(sed -n 's/.* min_ms=\([0-9.]*\).*/\1/p' <<<"$echo_last")
at_least "echo prober: shortest round trip in ms (the wire's 10 ms)" "$echo_min" 9
at_most "echo prober: longest round trip in ms: no probe timed through a stop" "$echo_max" \
  "$(awk -v m="$echo_min" 'BEGIN { print m + 65 }')"
median=$(field stopped $((t + 2)) 0 median_ms) max=$(field stopped $((t + 2)) 0 max_ms)
at_least "median round trip in ms (the wire's 10 ms)" "$median" 9
# A reply timed through a stop would show up to 250 ms; the wire itself (wirefilter, a user-space
# program) adds some milliseconds now and then on a loaded machine.
at_most "longest round trip in ms: no probe timed through a stop" "$max" "$(awk -v m="$median" 'BEGIN { print m + 60 }')"
check_eq "no losses" 0 "$(field stopped $((t + 2)) 0 losses)"
at_least "replies recorded" "$(field stopped $((t + 2)) 0 replies)" 150
finish
