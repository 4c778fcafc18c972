# Many echo requests in flight on one target, through the test bed's wire with a long delay:
# replies after 90 periods are all recorded while about 90 requests wait at once; replies after
# 110 periods come too late for the 99-period timeout, so the prober holds 99 or 100 requests
# at once, each ends with "ERROR: 11010", none is recorded, and the sends keep their pace.
# Sourced by echo_outstanding.sh (Linux) and echo_outstanding_wine.sh with start_outstanding_probe
# defined: it starts `echo_probe run 0.02 TARGET` in namespace a, output in $1, target $2, pid in
# PROBE_PID. OUTSTANDING_FAMILIES: the phases over IPv4 (4), then over IPv6 (6); default 4.

PERIOD_MS=20 # the period given to the prober: its timeout is 1979 ms
wait_report() { # file t limit
  local i
  for i in $(seq $(($3 * 10))); do
    grep -q "^t=$2 " "$1" && return 0
    kill -0 $PROBE_PID 2>/dev/null || break
    sleep 0.1
  done
  echo "no report t=$2:"; head -20 "$1"
  return 1
}
# Prints "t sent replies lost errors inflight" for every report, errors being the ERROR lines
# printed before it.
flight_table() { # file
  awk '/^ERROR: / { e++ } /^t=/ { split($0, w, /[ =]/); for (i = 1; i < length(w); i += 2) v[w[i]] = w[i + 1];
    print v["t"], v["sent"], v["replies"], v["lost"], e + 0, v["sent"] - v["replies"] - e }' "$1"
}

run_phase() { # name one-way delay in ms, seconds to run, family
  local name=$1 delay=$2 seconds=$3 family=$4 out=$WORK/$1.out target=$TB_ADDR_B
  testbed_up "$delay" || { fail "$name: no test bed"; return 1; }
  if [ "$family" = 6 ]; then
    testbed_ipv6 || { fail "$name: no IPv6 on the test bed"; testbed_down; return 1; }
    target=$TB_ADDR6_B
  fi
  start_outstanding_probe "$out" $target
  wait_report "$out" "$seconds" $((seconds + 60)) || fail "$name: the prober did not report"
  kill -9 $PROBE_PID 2>/dev/null
  wait $PROBE_PID 2>/dev/null
  testbed_down
  sed -i 's/\r$//' "$out" # Wine's line ends
  flight_table "$out" >"$WORK/$name.table"
  echo "$name: one-way delay $delay ms; t sent replies lost errors in-flight:"
  cat "$WORK/$name.table"
}

for family in ${OUTSTANDING_FAMILIES:-4}; do
  v=${family#4} # the phases' names: answered and late over IPv4, answered6 and late6 over IPv6

  # 1. Answered after about 90 periods.
  if run_phase answered$v 900 7 $family; then
    read -r t sent replies lost errors inflight < <(tail -1 "$WORK/answered$v.table")
    most=$(awk 'NR >= 3 && $6 > m { m = $6 } END { print m + 0 }' "$WORK/answered$v.table")
    echo "answered$v: at most $most in flight at a report"
    # A pacer starved under a sanitizer sends fewer: the count in flight is printed only there.
    timing_bounded || [ "$most" -le 100 ] || fail "answered$v: $most in flight at most, more than 100"
    timing_bounded && { [ "$most" -ge 80 ] && [ "$most" -le 100 ] && pass "answered$v: about 90 requests in flight at once ($most)" \
      || fail "answered$v: $most in flight at most, expected about 90"; }
    # The replies come 10 % before the timeout: under a sanitizer, beside other tests on a small
    # machine, a starved prober can let that margin pass, so there the outcome is printed only.
    if timing_bounded; then
      check_eq "answered$v: no request timed out or failed" 0 "$errors"
      check_eq "answered$v: none counted lost" 0 "$lost"
      [ "$replies" -ge $(((t * 1000 - 2200) / PERIOD_MS)) ] && pass "answered$v: $replies replies recorded" \
        || fail "answered$v: only $replies replies by t=$t"
      other=$(grep -v '^t=\|^rss_' "$WORK/answered$v.out" | head -3)
      check_eq "answered$v: nothing else printed" "" "$other"
    else
      echo "answered$v: $replies replies, $errors timed out or failed, $lost counted lost by t=$t"
    fi
  fi

  # 2. Answered after about 110 periods: every request times out at 99.
  if run_phase late$v 1100 7 $family; then
    read -r t sent replies lost errors inflight < <(tail -1 "$WORK/late$v.table")
    most=$(awk 'NR >= 3 && $6 > m { m = $6 } END { print m + 0 }' "$WORK/late$v.table")
    echo "late$v: at most $most in flight at a report"
    # A pacer starved under a sanitizer sends fewer, and fewer are in flight: more than the 100
    # records is a fault anywhere, fewer than 95 only where the pacer keeps its pace.
    [ "$most" -le 100 ] || fail "late$v: $most in flight at most, more than 100"
    if timing_bounded; then
      [ "$most" -ge 95 ] && [ "$most" -le 100 ] && pass "late$v: 99 or 100 requests in flight at once ($most)" \
        || fail "late$v: $most in flight at most, expected 99 or 100"
    fi
    # Every reply comes after the timeout, however late the prober gets to it: none is recorded.
    check_eq "late$v: no reply recorded" 0 "$replies"
    other=$(grep -v '^t=\|^rss_\|^ERROR: 11010$' "$WORK/late$v.out" | head -3)
    check_eq "late$v: nothing but ERROR: 11010 printed" "" "$other"
    # How many were sent, timed out and counted lost by t is a rate: under a sanitizer a starved
    # pacer sends fewer, so there it is printed only.
    if timing_bounded; then
      [ "$errors" -ge $(((t * 1000 - 2500) / PERIOD_MS)) ] && pass "late$v: $errors requests timed out" \
        || fail "late$v: only $errors timed out by t=$t"
      [ "$sent" -ge $((t * 1000 * 9 / 10 / PERIOD_MS)) ] && pass "late$v: the sends kept their pace ($sent in $t s)" \
        || fail "late$v: only $sent sent in $t s"
      [ "$lost" -ge $(((t * 1000 - 4500) / PERIOD_MS)) ] && pass "late$v: $lost counted lost after the store's 4 s" \
        || fail "late$v: only $lost counted lost by t=$t"
    else
      echo "late$v: $sent sent, $errors timed out, $lost counted lost by t=$t"
    fi
  fi
done
finish
