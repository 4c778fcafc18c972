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
run_as_given() { # name command...
  local name=$1; shift
  "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" </dev/null &
  local pid=$!
  kill_later $pid -9
  answer_trovik_box $pid
  wait_status $pid 10 >"$WORK/$name.status"
}
AS_NOBODY=(setpriv --reuid=65534 --regid=65534 --clear-groups)
run_nobody() { # name command...
  local name=$1; shift
  run_as_given "$name" ip netns exec $NS "${AS_NOBODY[@]}" "$@"
}

# 1. The range closed (a new namespace starts with "1 0"): refused at the first handle, the box
# telling how to open it.
ip netns exec $NS sysctl -q -w net.ipv4.ping_group_range="1 0"
run_nobody closed "$PROGRAM" 127.0.0.1
check_eq "closed range: status" 0 "$(cat "$WORK/closed.status")"
check_eq "closed range: box text" "Cannot create ICMP thread 0
ICMP datagram sockets are closed to group 65534: net.ipv4.ping_group_range is \"1 0\".
Open the range (as root) with: sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"" "$(cat "$WORK/closed.err")"

# 2. The range open but only four more descriptors to be had: the fifth handle fails, and the box
# counts the four opened. Each target has one handle, so five targets. The limit is on descriptor
# numbers, and what else the program and its parents hold below it varies (inherited descriptors,
# the X connection, the library's own files), so the limit is raised one at a time until four
# handles are opened: each step opens at most one more. The handles open on the pacers, beside
# each other and the frame loop, so nothing else may take a descriptor for a moment meanwhile:
# the C library's first allocation on a new thread reads /sys/devices/system/cpu/online unless
# the number of arenas is set, and Mesa's shader cache opens its files as the first frame draws.
ip netns exec $NS sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
run_limited() { # limit
  run_nobody limited env MALLOC_ARENA_MAX=1 MESA_SHADER_CACHE_DISABLE=true \
    sh -c "ulimit -n $1 && exec \"\$0\" 127.0.0.1 -h 127.0.0.2 -h 127.0.0.3 -h 127.0.0.4 -h 127.0.0.5" "$PROGRAM"
}
found="" seen=""
for limit in $(seq 4 24); do
  run_limited $limit
  text=$(grep '^Cannot create ICMP thread' "$WORK/limited.err")
  seen="$seen limit $limit: $(cat "$WORK/limited.status") ${text:-$(head -1 "$WORK/limited.err")};"
  case $text in
    "Cannot create ICMP thread "[4-9]*)
      check_eq "fifth handle refused: status" 0 "$(cat "$WORK/limited.status")"
      check_eq "fifth handle refused: box text" "Cannot create ICMP thread 4
ICMP datagram socket refused: Too many open files (24)" "$(cat "$WORK/limited.err")"
      found=1
      break ;;
  esac
  # Every handle opened: a higher limit cannot refuse one.
  [ "$(cat "$WORK/limited.status")" != running ] || break
done
[ -n "$found" ] || fail "no descriptor limit gave a partial pool:$seen"

# 3. A negative period is refused before anything starts.
run_nobody negative "$PROGRAM" -p -1 127.0.0.1
check_eq "negative period: status" 255 "$(cat "$WORK/negative.status")"
check_eq "negative period: box text" "Error: period -1 is out of range; the period is 0 or more seconds" "$(cat "$WORK/negative.err")"

# 4. Threads run out (a pids cgroup of the test's own allows 150 tasks; 100 targets want 200
# prober threads): a failure with status -1, told in one box. Mesa's own threads are kept out
# of the count.
CG=/sys/fs/cgroup/pids/trkecho$$x$RANDOM
if mkdir "$CG" 2>/dev/null; then
  on_exit "for i in \$(seq 50); do rmdir $CG && break; sleep 0.1; done"
  echo 150 >"$CG/pids.max"
  targets=()
  for i in $(seq 100); do targets+=(-h 127.0.0.1); done
  # ip netns exec mounts a sysfs of its own: join the cgroup before it.
  LP_NUM_THREADS=0 run_as_given threads sh -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' "$CG" \
    ip netns exec $NS "${AS_NOBODY[@]}" "$PROGRAM" "${targets[@]}"
  check_eq "threads run out: status" 255 "$(cat "$WORK/threads.status")"
  check_eq "threads run out: one box" "Error: cannot start the ICMP prober's threads" "$(cat "$WORK/threads.err")"
else
  echo "no pids cgroup to be had: thread exhaustion not tried"
fi
finish
