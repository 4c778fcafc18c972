# trovik gives up its rights once its raw sockets are open. A copy of the program with the file
# capability cap_net_raw+ep runs as nobody in a network namespace of the test's own, probing
# 127.0.0.1 (and once without arguments, in its dialog): once its window is up, CapEff, CapPrm and CapInh (and CapAmb) are zero in every
# thread, and it still probes (the namespace's kernel counts the echo replies, the window draws
# the white bars). The restart key r ends it and starts a new program from the file, which gets
# the capability back, gives it up the same way and probes too. Then as root: root stays root
# (uid 0) and keeps only CAP_SYS_NICE, for the listen threads' time-critical priority.
source "$SOURCE_DIR/tests/lib/common.sh"
need_root "setcap, a network namespace and a run as nobody"
for t in setcap setpriv xdotool xwd python3; do command -v $t >/dev/null || skip "$t is not installed"; done
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1

NS=trkcap$$x$RANDOM
ip netns add $NS || skip "cannot add a network namespace"
on_exit "ip netns delete $NS"
ip netns exec $NS ip link set lo up

# The copy where nobody can reach it; the work directory is the test's alone.
COPY_DIR=$(mktemp -d /tmp/trovik-cap.XXXXXX)
on_exit "rm -rf '$COPY_DIR'"
chmod 755 "$COPY_DIR"
COPY=$COPY_DIR/trovik
cp "$BUILD_DIR/trovik" "$COPY"
setcap cap_net_raw+ep "$COPY" || skip "setcap refused on $COPY_DIR (a file system without capabilities?)"
check_eq "the copy's capability" "$COPY cap_net_raw=ep" "$(getcap "$COPY")"

echo_replies() {
  ip netns exec $NS awk '/^Icmp:/ { if (!h) { split($0, n); h = 1 } else { split($0, v); for (i in n) if (n[i] == "InEchoReps") print v[i] } }' /proc/net/snmp
}
# The capability sets of every thread of process $1, one line per distinct set.
cap_sets() { cat /proc/$1/task/*/status 2>/dev/null | grep -E '^Cap(Eff|Prm|Inh|Amb):' | sort | uniq -c | awk '{ print $2, $3 }' | tr '\n' ' '; }
# The program in window $2 (process $1, labelled $3) probes: echo replies come back in 2 s and
# the bottom rows of its band are white (-y 10000: a loopback reply of 0.004 ms is a bar of 40 pixels,
# and the average and deviation lines lie above the rows looked at).
check_probing() { # pid window label
  local before after counts white
  before=$(echo_replies)
  sleep 2
  after=$(echo_replies)
  [ $((after - before)) -ge 20 ] && pass "$3: $((after - before)) echo replies in 2 s" \
    || fail "$3: only $((after - before)) echo replies in 2 s"
  # The bars are waited for (up to 20 s): under ThreadSanitizer on 2 loaded cores the window was
  # still black 2 s after the replies began.
  local end=$((SECONDS + 20))
  while :; do
    xwd -silent -id "$2" >"$WORK/window.xwd"
    counts=$(python3 "$SOURCE_DIR/tests/wine/window_pixels.py" "$WORK/window.xwd" 0 148 320 7)
    white=${counts#*white=}; white=${white%% *}
    [ "$white" -ge 280 ] 2>/dev/null || [ $SECONDS -ge $end ] && break
    sleep 0.5
  done
  [ "$white" -ge 280 ] 2>/dev/null && pass "$3: white bars ($counts)" || fail "$3: no white bars ($counts)"
}
window_of() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
pid_of_window() { xdotool getwindowpid "$1" 2>/dev/null; }
NONE="CapAmb: 0000000000000000 CapEff: 0000000000000000 CapInh: 0000000000000000 CapPrm: 0000000000000000 "

# 1. Started with no arguments: the dialog runs with the rights given up already, and the one
# target's raw sockets open. Escape closes it (status -1).
ip netns exec $NS setpriv --reuid=65534 --regid=65534 --clear-groups env XDG_CONFIG_HOME="$COPY_DIR/config" "$COPY" \
  >"$WORK/dialog.out" 2>"$WORK/dialog.err" </dev/null &
dialog=$!
kill_later $dialog -9
if wid=$(wait_window '^trovik$' 20); then
  check_eq "dialog: no capability left in any thread" "$NONE" "$(cap_sets $dialog)"
  check_eq "dialog: the raw sockets of one target open" 2 "$(ip netns exec $NS awk 'NR > 1' /proc/net/raw | wc -l)"
  xdotool windowfocus --sync "$wid" key Escape 2>/dev/null
else
  fail "dialog: no window [$(cat "$WORK/dialog.err")]"
fi
wait_status $dialog 10 >/dev/null
check_eq "dialog: status after Escape" 255 "$WAIT_STATUS"

# 2. As nobody, with the file capability, from the command line.
ip netns exec $NS setpriv --reuid=65534 --regid=65534 --clear-groups "$COPY" -y 10000 -t least-privilege 127.0.0.1 \
  >"$WORK/first.out" 2>"$WORK/first.err" </dev/null &
first=$!
kill_later $first -9
if wid=$(wait_window '^least-privilege$' 20); then
  check_eq "first program: user" 65534 "$(awk '/^Uid:/ { print $3 }' /proc/$first/status)"
  check_eq "first program: no capability left in any thread" "$NONE" "$(cap_sets $first)"
  check_probing $first "$wid" "first program"

  # 3. The restart key: the first program ends with 0, a new one takes its place.
  xdotool windowfocus --sync "$wid" key r 2>/dev/null
  wait_status $first 10 >/dev/null
  check_eq "first program after r: status" 0 "$WAIT_STATUS"
  second=""
  for i in $(seq 200); do
    id=$(window_of least-privilege)
    [ -n "$id" ] && second=$(pid_of_window "$id")
    [ -n "$second" ] && [ "$second" != "$first" ] && break
    second=""
    sleep 0.05
  done
  if [ -n "$second" ]; then
    kill_later "$second" -9
    check_eq "restarted program: user" 65534 "$(awk '/^Uid:/ { print $3 }' /proc/$second/status)"
    check_eq "restarted program: its file" "$COPY" "$(readlink /proc/$second/exe)"
    check_eq "restarted program: no capability left in any thread" "$NONE" "$(cap_sets $second)"
    check_eq "restarted program: two raw sockets, none inherited" 2 \
      "$(ip netns exec $NS awk 'NR > 1' /proc/net/raw | wc -l)"
    check_probing "$second" "$id" "restarted program"
    kill "$second"
  else
    fail "no restarted program [$(cat "$WORK/first.err")]"
  fi
else
  fail "no window [$(cat "$WORK/first.err")]"
fi

# 4. As root: uid 0, CAP_SYS_NICE (bit 23) alone, nothing inheritable.
ip netns exec $NS "$BUILD_DIR/trovik" -y 10000 -t least-privilege-root 127.0.0.1 \
  >"$WORK/root.out" 2>"$WORK/root.err" </dev/null &
root=$!
kill_later $root -9
if wid=$(wait_window '^least-privilege-root$' 20); then
  check_eq "as root: user" 0 "$(awk '/^Uid:/ { print $3 }' /proc/$root/status)"
  check_eq "as root: CAP_SYS_NICE alone in every thread" \
    "CapAmb: 0000000000000000 CapEff: 0000000000800000 CapInh: 0000000000000000 CapPrm: 0000000000800000 " \
    "$(cap_sets $root)"
  check_probing $root "$wid" "as root"
  kill $root
else
  fail "as root: no window [$(cat "$WORK/root.err")]"
fi
finish
