# The Windows echo-service prober (IcmpCreateFile / IcmpSendEcho) under Wine, as root, inside the
# namespace test bed: the prober built for Windows records replies from loopback and the peer,
# the service honours its contract through a 20 ms round trip, and trovik-noadmin.exe keeps
# probing 127.0.0.1 (the namespace's kernel counts the echo replies).
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/wine.sh"
source "$SOURCE_DIR/tests/lib/testbed.sh"
need_root "network namespaces"
missing=$(testbed_missing)
[ -z "$missing" ] || skip "test bed lacks: $missing"
PROBE_EXE=$WORK/echo_probe.exe
build_echo_probe_exe "$PROBE_EXE"

start_xvfb
testbed_up 10 || exit 1
keep_wineserver ip netns exec "$TB_A"
# The first start of a fresh prefix takes a while; later ones are quick.
tb_a wine cmd /c exit >/dev/null 2>&1

wait_line() { # file pattern limit pid
  local i
  for i in $(seq $(($3 * 10))); do
    grep -q "$2" "$1" && return 0
    kill -0 "$4" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}
field() { # file t host key
  sed -n "s/^t=$2 host=$3 .*\b$4=\([0-9-]*\).*/\1/p" "$1"
}

# 1. The prober itself, built for Windows: loopback and the peer answered at about 50 per second.
ip netns exec "$TB_A" wine "$PROBE_EXE" run 0.02 127.0.0.1 $TB_ADDR_B >"$WORK/run.out" 2>"$WORK/run.err" &
pid=$!
kill_later $pid -9
if wait_line "$WORK/run.out" "^t=6 host=1 " 60 $pid; then
  for host in 0 1; do
    sent=$(field "$WORK/run.out" 6 $host sent) replies=$(field "$WORK/run.out" 6 $host replies)
    lost=$(field "$WORK/run.out" 6 $host lost)
    echo "Wine, host $host after 6 s: sent $sent, replies $replies, lost $lost"
    # About 300 here; on a loaded machine a starved pacer under Wine (each request a round
    # through wineserver and winedevice.exe) has sent a third of that, so the rate is printed and
    # only more than the period allows, or a stall (under 10 a second), fails.
    [ "$replies" -ge 60 ] && [ "$replies" -le 330 ] && pass "Wine host $host: $replies replies in 6 s" \
      || fail "Wine host $host: $replies replies in 6 s, expected up to 300"
    check_eq "Wine host $host: no loss" 0 "$lost"
    [ $((sent - replies)) -le 5 ] && pass "Wine host $host: every probe but those in flight answered" \
      || fail "Wine host $host: $sent sent, only $replies answered"
  done
else
  fail "echo_probe.exe run: $(cat "$WORK/run.out" "$WORK/run.err" | head -5)"
fi
kill -9 $pid 2>/dev/null

# 2. The service's contract through the 20 ms round trip (Wine takes a reply buffer without the
# 8 spare bytes, so that check is left to the Linux service).
# -k: a Wine process stuck in the server may not end on TERM, and the test must not hang on it.
ip netns exec "$TB_A" timeout -k 5 60 wine "$PROBE_EXE" service $TB_ADDR_B lenient >"$WORK/service.out" 2>&1
status=$?
cat "$WORK/service.out"
check_eq "Wine echo service contract" 0 $status

# 3. The real program on 127.0.0.1: it keeps running and its echo requests are answered.
echo_replies() { tb_a awk '/^Icmp:/ { if (!h) { split($0, n); h = 1 } else { split($0, v); for (i in n) if (n[i] == "InEchoReps") print v[i] } }' /proc/net/snmp; }
before=$(echo_replies)
ip netns exec "$TB_A" wine "$BUILD_WIN_DIR/trovik-noadmin.exe" 127.0.0.1 >"$WORK/exe.out" 2>"$WORK/exe.err" &
pid=$!
kill_later $pid -9
wait_window " - trovik " 30 >/dev/null || fail "trovik-noadmin.exe: no window"
# 150 replies (3 s at the period) counted, however long a starved machine takes to get there.
started=$(date +%s.%N)
for i in $(seq 300); do
  after=$(echo_replies)
  [ $((after - before)) -ge 150 ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
echo "trovik-noadmin.exe: $((after - before)) echo replies in $(awk -v s="$started" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }') s"
[ $((after - before)) -ge 150 ] && pass "trovik-noadmin.exe: $((after - before)) echo replies" \
  || fail "trovik-noadmin.exe: only $((after - before)) echo replies in 30 s"
if kill -0 $pid 2>/dev/null; then
  pass "trovik-noadmin.exe keeps running"
else
  wait $pid
  fail "trovik-noadmin.exe ended with status $?: $(cat "$WORK/exe.out" "$WORK/exe.err" | head -5)"
fi
kill -9 $pid 2>/dev/null
finish
