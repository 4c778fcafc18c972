# Helpers of the raw-prober net tests; sourced after common.sh, never run.
PROBE=$BUILD_DIR/tests/icmp_probe
WIRE_CHECK=$SOURCE_DIR/tests/net/icmp_wire_check.py
[ -x "$PROBE" ] || { echo "no $PROBE"; exit 1; }

# Makes a network namespace of this test with its loopback up and puts its name in the variable;
# it is deleted at the end. Captures in it see only this test's traffic, whatever else runs on
# the machine. Call it in this shell, never inside $(...): the deletion must be registered here.
new_namespace() { # variable tag
  local ns=trkicmp$$x${RANDOM}$2
  ip netns add $ns || return 1
  on_exit "ip netns delete $ns"
  ip netns exec $ns ip link set lo up
  eval "$1=$ns"
}

# Starts icmp_probe in the background, in namespace $IN when set (ip netns exec keeps the pid);
# output in $WORK/$name.out and .err. Sets PID_<name>.
start_probe() { # name args...
  local name=$1; shift
  ${IN:+ip netns exec $IN} "$PROBE" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" </dev/null &
  eval "PID_$name=$!"
  kill_later $!
}
stop_probe() { # name
  local pid; eval "pid=\${PID_$1:-}"
  [ -n "$pid" ] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
  return 0
}
# Waits until report t=$2 is out (up to $3 s); on failure shows what the probe wrote.
wait_report() { # name t limit
  local i pid; eval "pid=\${PID_$1:-}"
  for i in $(seq $(($3 * 10))); do
    grep -q "^t=$2 " "$WORK/$1.out" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "no report t=$2 from $1:"; cat "$WORK/$1.out" "$WORK/$1.err"
  return 1
}
field() { # name t host key
  sed -n "s/^t=$2 host=$3 .*\b$4=\([0-9.-]*\).*/\1/p" "$WORK/$1.out" | tail -1
}
probe_pid() { sed -n 's/^pid=\([0-9]*\) .*/\1/p' "$WORK/$1.out"; }
probe_pattern() { sed -n 's/^pid=.* pattern=\([0-9a-f]*\)$/\1/p' "$WORK/$1.out"; }
last_error() { grep '^error=' "$WORK/$1.out" | tail -1 | cut -c7-; }

# Runs a command to its end (at most $2 s) with no input; output in $WORK/$1.out and .err,
# exit status in $WORK/$1.status (124: still running at the limit).
run_to_end() { # name limit command...
  local name=$1 limit=$2; shift 2
  timeout -k 2 "$limit" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" </dev/null
  echo $? >"$WORK/$name.status"
}

# Packet capture in the background into $WORK/$name.pcap, in namespace $IN when set.
start_capture() { # name iface
  local name=$1 iface=$2 i
  ${IN:+ip netns exec $IN} tcpdump -i "$iface" --immediate-mode -U -n -w "$WORK/$name.pcap" icmp or icmp6 >"$WORK/$name.tcpdump" 2>&1 &
  eval "CAP_$name=$!"
  kill_later $!
  for i in $(seq 50); do
    grep -q "listening on" "$WORK/$name.tcpdump" && { sleep 0.2; return 0; }
    sleep 0.1
  done
  echo "tcpdump did not start:"; cat "$WORK/$name.tcpdump"; return 1
}
stop_capture() {
  local pid; eval "pid=\${CAP_$1:-}"
  sleep 0.3 # what is on its way
  kill -INT "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  return 0
}
