# trovik-noadmin when the echo service cannot be opened or the period is negative, run as an
# unprivileged user in namespaces the test creates: box text on standard error, exit status.
source "$SOURCE_DIR/tests/lib/common.sh"
need_root "network namespaces"
command -v setpriv >/dev/null || skip "setpriv is not installed"
PROGRAM=$BUILD_DIR/trovik-noadmin
[ -x "$PROGRAM" ] || { echo "no $PROGRAM"; exit 1; }
command -v xdotool >/dev/null || skip "xdotool is not installed"
start_xvfb

NS=trkecho$$x$RANDOM
ip netns add $NS || skip "cannot add a network namespace"
on_exit "ip netns delete $NS"
ip netns exec $NS ip link set lo up

# Runs the command line as nobody in the namespace; once the box captioned trovik shows, presses
# Enter on it. Status in $WORK/$1.status ("running" if it never ended), output in .out/.err.
run_nobody() { # name command...
  local name=$1; shift
  ip netns exec $NS setpriv --reuid=65534 --regid=65534 --clear-groups "$@" \
    >"$WORK/$name.out" 2>"$WORK/$name.err" </dev/null &
  local pid=$!
  kill_later $pid -9
  answer_trovik_box $pid
  wait_status $pid 10 >"$WORK/$name.status"
}

# 1. The range closed (a new namespace starts with "1 0"): refused at the first handle.
ip netns exec $NS sysctl -q -w net.ipv4.ping_group_range="1 0"
run_nobody closed "$PROGRAM" 127.0.0.1
check_eq "closed range: status" 0 "$(cat "$WORK/closed.status")"
check_eq "closed range: box text" "Cannot create ICMP thread 0" "$(tail -1 "$WORK/closed.err")"
grep -q 'sysctl -w net.ipv4.ping_group_range="0 2147483647"' "$WORK/closed.err" \
  && pass "closed range: how to open it" || fail "closed range: no hint [$(cat "$WORK/closed.err")]"
grep -q 'ping_group_range is "1 0"' "$WORK/closed.err" \
  && pass "closed range: the range shown" || fail "closed range: range not shown [$(head -1 "$WORK/closed.err")]"

# 2. The range open but only four more descriptors to be had: the fifth handle fails, and the box
# counts the four opened. The descriptors the program holds before its probers start are found
# by a run with a generous limit, from /proc.
ip netns exec $NS sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
run_limited() { # limit
  run_nobody limited sh -c "ulimit -n $1 && exec \"\$0\" 127.0.0.1" "$PROGRAM"
}
found=""
for limit in $(seq 4 12); do
  run_limited $limit
  text=$(tail -1 "$WORK/limited.err")
  case $text in
    "Cannot create ICMP thread 0") ;;
    "Cannot create ICMP thread "*)
      base=$((limit - ${text##* }))
      run_limited $((base + 4))
      check_eq "fifth handle refused: status" 0 "$(cat "$WORK/limited.status")"
      check_eq "fifth handle refused: box text" "Cannot create ICMP thread 4" "$(tail -1 "$WORK/limited.err")"
      grep -q "ICMP datagram socket refused: Too many open files" "$WORK/limited.err" \
        && pass "fifth handle refused: the reason" || fail "fifth handle refused: reason [$(cat "$WORK/limited.err")]"
      found=1
      break ;;
  esac
done
[ -n "$found" ] || fail "no descriptor limit gave a partial pool [$(cat "$WORK/limited.err")]"

# 3. A negative period ends the prober as the raw one does.
run_nobody negative "$PROGRAM" -p -1 127.0.0.1
check_eq "negative period: status" 255 "$(cat "$WORK/negative.status")"
check_eq "negative period: box text" "Fault on ping." "$(tail -1 "$WORK/negative.err")"
finish
