# The echo-service prober as an unprivileged user, in a namespace whose ping_group_range the
# test opens: loopback and the peer answered at the probe rate, injected loss counted exactly,
# a silent target timed out, the echo service's own contract (IPv4 and IPv6), and the memory one
# target costs.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/testbed.sh"
need_root "network namespaces"
missing=$(testbed_missing)
[ -z "$missing" ] || skip "test bed lacks: $missing"
PROBE=$BUILD_DIR/tests/echo_probe
[ -x "$PROBE" ] || { echo "no $PROBE"; exit 1; }
command -v setpriv >/dev/null || skip "setpriv is not installed"

testbed_up 10 || exit 1
tb_a sysctl -q -w net.ipv4.ping_group_range="0 2147483647"

# Starts echo_probe in a as nobody; output in $WORK/$1.out; sets PROBE_PID.
start_probe() { # name period host...
  local name=$1; shift
  # Not through tb_a: $! must be the program itself.
  ip netns exec "$TB_A" setpriv --reuid=65534 --regid=65534 --clear-groups "$PROBE" run "$@" \
    >"$WORK/$name.out" 2>"$WORK/$name.err" &
  PROBE_PID=$!
  kill_later $PROBE_PID
}
# Waits until the probe's report for second $2 has appeared (up to $3 s more).
wait_report() { # name t limit
  local i
  for i in $(seq $(($3 * 10))); do
    grep -q "^t=$2 " "$WORK/$1.out" && return 0
    kill -0 $PROBE_PID 2>/dev/null || break
    sleep 0.1
  done
  echo "no report t=$2 from $1:"; cat "$WORK/$1.out" "$WORK/$1.err"
  return 1
}
field() { # name t host key
  sed -n "s/^t=$2 host=$3 .*\b$4=\([0-9-]*\).*/\1/p" "$WORK/$1.out"
}
stop_probe() { kill $PROBE_PID 2>/dev/null; wait $PROBE_PID 2>/dev/null; }

# 1. Loopback and the peer, no loss: about 50 replies a second each (19 ms pause per token).
start_probe clean 0.02 127.0.0.1 $TB_ADDR_B
if wait_report clean 8 30; then
  for host in 0 1; do
    sent=$(field clean 8 $host sent) replies=$(field clean 8 $host replies) lost=$(field clean 8 $host lost)
    echo "host $host after 8 s: sent $sent, replies $replies, lost $lost"
    # A rate: printed only under a sanitizer, where the probers are starved at times.
    if timing_bounded; then
      [ "$replies" -ge 320 ] && [ "$replies" -le 440 ] && pass "host $host: $replies replies in 8 s (~50/s)" \
        || fail "host $host: $replies replies in 8 s, expected about 400"
    fi
    check_eq "host $host: no loss" 0 "$lost"
    [ $((sent - replies)) -le 5 ] && pass "host $host: every probe but those in flight answered" \
      || fail "host $host: $sent sent, only $replies answered"
  done
else
  fail "clean run"
fi
grep -q "ERROR\|GENERAL FAILURE" "$WORK/clean.out" && fail "clean run printed: $(grep -m1 'ERROR\|GENERAL' "$WORK/clean.out")"
stop_probe

# 2. 20 % of the peer's replies dropped for a while: once the sweep (4 s) has passed the last
# drop, the store's loss count equals the rule's counter.
start_probe loss 0.02 $TB_ADDR_B
wait_report loss 1 30 || fail "loss run did not start"
testbed_loss random
sleep 8
testbed_loss off
off_at=$(sed -n 's/^t=\([0-9]*\) .*/\1/p' "$WORK/loss.out" | tail -1)
t=$((off_at + 7))
if wait_report loss $t 30; then
  dropped=$(testbed_counter) lost=$(field loss $t 0 lost) sent=$(field loss $t 0 sent) replies=$(field loss $t 0 replies)
  echo "loss run: $sent sent, $replies replies, $lost lost, $dropped dropped by nftables"
  # A fifth of some 400 replies; a starved prober under a sanitizer sends fewer (19 seen on 2 cores).
  enough=20; timing_bounded || enough=1
  [ "$dropped" -ge $enough ] && pass "the rule dropped replies ($dropped)" || fail "the rule dropped only [$dropped]"
  check_eq "lossCount equals the drop counter" "$dropped" "$lost"
  [ $((sent - replies - lost)) -le 5 ] && pass "every probe answered or counted lost" \
    || fail "$sent sent, $replies answered, $lost lost"
else
  fail "loss run"
fi
stop_probe

# 3. A target that never answers: every request times out after 99 periods.
tb_b sysctl -q -w net.ipv4.icmp_echo_ignore_all=1
start_probe silent 0.02 $TB_ADDR_B
if wait_report silent 7 30; then
  lost=$(field silent 7 0 lost) replies=$(field silent 7 0 replies)
  grep -q "^ERROR: 11010$" "$WORK/silent.out" && pass "silent target: ERROR: 11010" \
    || fail "silent target: no ERROR: 11010 [$(grep -v '^t=' "$WORK/silent.out" | head -3)]"
  check_eq "silent target: no replies" 0 "$replies"
  [ "$lost" -ge 50 ] && pass "silent target: $lost probes counted lost" || fail "silent target: lost [$lost]"
  other=$(grep -v '^t=\|^rss_\|^ERROR: 11010$' "$WORK/silent.out" | head -3)
  check_eq "silent target: nothing else printed" "" "$other"
else
  fail "silent run"
fi
stop_probe
tb_b sysctl -q -w net.ipv4.icmp_echo_ignore_all=0

# 4. The echo service's contract, through the 20 ms round trip, over IPv4 and over IPv6 (the
# range covers ICMPv6 datagram sockets too).
testbed_ipv6 || fail "no IPv6 on the test bed"
for target in $TB_ADDR_B $TB_ADDR6_B; do
  tb_a setpriv --reuid=65534 --regid=65534 --clear-groups "$PROBE" service $target >"$WORK/service.out" 2>&1
  status=$?
  cat "$WORK/service.out"
  check_eq "echo service contract, $target" 0 $status
done

# 5. What a target costs: resident memory with 1 and 10 loopback targets (a figure, not a check).
for n in 1 10; do
  hosts=""
  for i in $(seq $n); do hosts="$hosts 127.0.0.$i"; done
  # shellcheck disable=SC2086
  start_probe rss$n 0.02 $hosts
  if wait_report rss$n 3 30; then
    before=$(sed -n 's/^rss_before_kib=\([0-9]*\).*/\1/p' "$WORK/rss$n.out")
    vbefore=$(sed -n 's/.*vm_before_kib=\([0-9]*\).*/\1/p' "$WORK/rss$n.out")
    wbefore=$(sed -n 's/.*writable_before_kib=\([0-9]*\).*/\1/p' "$WORK/rss$n.out")
    after=$(field rss$n 3 0 rss_kib) vafter=$(field rss$n 3 0 vm_kib) wafter=$(field rss$n 3 0 writable_kib)
    echo "memory: $n target(s): VmRSS $before -> $after KiB, $(((after - before) / n)) KiB per target;" \
      "writable mappings $wbefore -> $wafter KiB, $(((wafter - wbefore) / n)) KiB per target;" \
      "VmSize $vbefore -> $vafter KiB (allocator reservations, inaccessible)"
  fi
  stop_probe
done
finish
