# The raw prober's round trips are the kernel's: across the test bed (5 ms each way), the prober
# process is stopped (SIGSTOP) for 250 ms five times, while replies come in and wait in its
# socket, and a request it had sent waits for its stamp. Timed by the kernel's stamps, those
# probes keep the round trip of the others; timed by the threads' own clock readings they would
# show a quarter of a second.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/testbed.sh"
source "$SOURCE_DIR/tests/net/icmp_lib.sh"
need_root "network namespaces and raw sockets"
missing=$(testbed_missing)
[ -z "$missing" ] || skip "test bed lacks: $missing"
testbed_up 5 || { fail "test bed"; finish; }
IN=$TB_A start_probe stopped -p 0.02 -r 1 $TB_ADDR_B
wait_report stopped 2 30 || { fail "no report"; finish; }
for i in 1 2 3 4 5; do
  kill -STOP $PID_stopped
  sleep 0.25
  kill -CONT $PID_stopped
  sleep 0.3
done
t=$(sed -n 's/^t=\([0-9]*\) host=0 .*/\1/p' "$WORK/stopped.out" | tail -1)
wait_report stopped $((t + 2)) 20 || { fail "no report after the stops"; finish; }
last=$(grep "^t=$((t + 2)) " "$WORK/stopped.out")
echo "after the stops: $last"
stop_probe stopped
median=$(field stopped $((t + 2)) 0 median_ms) max=$(field stopped $((t + 2)) 0 max_ms)
at_least "median round trip in ms (the wire's 10 ms)" "$median" 9
# A reply timed through a stop would show up to 250 ms; the wire itself (wirefilter, a user-space
# program) adds some milliseconds now and then on a loaded machine.
at_most "longest round trip in ms: no probe timed through a stop" "$max" "$(awk -v m="$median" 'BEGIN { print m + 60 }')"
check_eq "no losses" 0 "$(field stopped $((t + 2)) 0 losses)"
at_least "replies recorded" "$(field stopped $((t + 2)) 0 replies)" 150
finish
