# Failed sends in the probe log: the probed program runs in a namespace of its own whose only
# route to 127.0.0.2 (the local table's 127.0.0.0/8) is taken away for 2 s, so that the system
# refuses every send at once, then put back. Sourced after common.sh, icmp_lib.sh and
# record_lib.sh; the caller defines start_failed PROGRAM-NAME (starts it in $FS with -p 0.1 and
# the log $WORK/run/NAME.csv, title "failed NAME $$"; sets FAILED_PID) and calls failed_sends
# with the names of the programs to run side by side.
TARGET=127.0.0.2
new_namespace FS f || exit 1
ip netns exec $FS sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
route_off() { ip netns exec $FS ip route del local 127.0.0.0/8 dev lo table local; }
route_on() { ip netns exec $FS ip route add local 127.0.0.0/8 dev lo table local proto kernel scope host src 127.0.0.1; }

failed_sends() { # name...
  local name pids=() wids=() wid i
  for name in "$@"; do
    start_failed $name
    pids+=($FAILED_PID)
    wid=$(wait_window "^failed $name $$\$" 60) || { fail "$name: no window: $(cat "$WORK/$name".*)"; return 1; }
    wids+=("$wid")
  done
  for name in "$@"; do
    wait_for '[ "$(lines_of "$WORK/run/$name.csv" ",ok,")" -ge 10 ]' 30 || fail "$name: fewer than 10 answered probes logged"
  done
  route_off || { fail "cannot take the route away"; return 1; }
  ip netns exec $FS ping -c1 -W1 $TARGET 2>&1 | grep -q "Network is unreachable" \
    && pass "no route: the system refuses sends" || fail "the route is still there"
  sleep 2 # the outage
  route_on || { fail "cannot put the route back"; return 1; }
  # The refused probes are settled as the store's timeout passes them (4 s and the margin); the
  # answered ones after them wait behind them in the log.
  for name in "$@"; do
    wait_for '[ "$(sed -n "/,send-failed,/,\$p" "$WORK/run/$name.csv" | grep -c ",ok,")" -ge 10 ]' 30 \
      || fail "$name: no answered probes logged after the refused ones"
  done
  i=0
  for name in "$@"; do
    key "${wids[$i]}" q
    wait_status ${pids[$i]} 15 >/dev/null
    check_eq "$name: q ends with 0" 0 "$WAIT_STATUS"
    python3 "$SOURCE_DIR/tests/record/failed_send_check.py" "$WORK/run/$name.csv" $TARGET
    check_eq "$name: the refused sends logged send-failed, the others ok" 0 $?
    i=$((i + 1))
  done
}
