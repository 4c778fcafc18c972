# The real trovik (raw-socket prober) under Xvfb, each run in a namespace of its own: the
# requests it sends to 127.0.0.1 and to localhost checked on the wire; the fatal paths of the
# prober and the resolver with their text (standard error, and the box) and exit status.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/net/icmp_lib.sh"
need_root "raw sockets and network namespaces"
for t in Xvfb xdotool tcpdump capsh python3; do command -v $t >/dev/null || skip "$t is not installed"; done
PROGRAM=$BUILD_DIR/trovik
[ -x "$PROGRAM" ] || { echo "no $PROGRAM"; exit 1; }
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1

# Starts the program in namespace $IN; sets PID.
start_program() { # name args...
  local name=$1; shift
  ip netns exec $IN "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" </dev/null &
  PID=$!
  kill_later $PID -9
}
# Presses Enter on the box captioned trovik once it shows, then waits for the end; the status
# goes to $WORK/$name.status ("running" when the program does not end).
answer_box() { # name
  answer_trovik_box $PID
  wait_status $PID 10 >"$WORK/$1.status"
}

# 1. Probing 127.0.0.1, by its name in /etc/hosts localhost, and ::1: 3 s of requests as they
# leave, from this process (identifier = its pid), and the kernel's replies.
n=0
for host in 127.0.0.1 localhost ::1; do
  n=$((n + 1))
  new_namespace IN r || exit 1
  start_capture run$n lo || exit 1
  start_program run$n "$PROGRAM" $host
  if wait_window "^$host - trovik" 20 >/dev/null; then
    sleep 3
    kill -0 $PID 2>/dev/null && pass "$host: probing with the window open" || fail "$host: ended: $(cat "$WORK/run$n.err")"
  else
    fail "$host: no window: $(cat "$WORK/run$n.err")"
  fi
  kill $PID 2>/dev/null; wait $PID 2>/dev/null
  stop_capture run$n
  python3 "$WIRE_CHECK" "$WORK/run$n.pcap" --id $PID >"$WORK/run$n.check"
  check_eq "$host: requests on the wire as built (pid $PID)" 0 $?
  cat "$WORK/run$n.check"
  wired=$(sed -n 's/^requests=\([0-9]*\) replies=\([0-9]*\) destinations=\([^ ]*\).*/\1 \2 \3/p' "$WORK/run$n.check")
  set -- $wired
  at_least "$host: requests in 3 s" "${1:-0}" 100
  at_least "$host: answered" "${2:-0}" $((${1:-0} - 2))
  sent_to=127.0.0.1
  [ $host = ::1 ] && sent_to=::1
  check_eq "$host: sent to" $sent_to "${3:-}"
done

# 2. The fatal paths: the text on standard error (the box shows it too), the status after the
# box is answered.
new_namespace IN f || exit 1
fatal() { # label text-pattern status args... (the pattern matches the whole text, grep -x)
  local name=$1 text=$2 want=$3; shift 3
  start_program fatal "$@"
  answer_box fatal
  check_eq "$name: status" "$want" "$(cat "$WORK/fatal.status")"
  grep -qx "$text" "$WORK/fatal.err" && [ "$(wc -l <"$WORK/fatal.err")" -eq 1 ] \
    && pass "$name: text ($(cat "$WORK/fatal.err"))" || fail "$name: text [$(cat "$WORK/fatal.err")]"
}
fatal "IPv6 literal under -4" "Error: cannot resolve hostname ::1: .\+" 255 "$PROGRAM" -4 ::1
# The resolver's own text: with no name server in the namespace, a temporary failure.
fatal "unknown name" "Error: cannot resolve hostname no-such-host\.invalid: .\+" 255 \
  "$PROGRAM" no-such-host.invalid
# Told with how to get the right: three lines.
start_program fatal capsh --drop=cap_net_raw -- -c "exec '$PROGRAM' 127.0.0.1"
answer_box fatal
check_eq "no CAP_NET_RAW: status" 254 "$(cat "$WORK/fatal.status")"
check_eq "no CAP_NET_RAW: text" "Error: Could not create raw socket
Give the program the right to open raw sockets (as root): setcap cap_net_raw+ep $(readlink -f "$PROGRAM")
or run trovik-noadmin instead, which needs no special rights." "$(cat "$WORK/fatal.err")"
# Refused before anything starts: not one request.
start_capture negative lo || exit 1
fatal "negative period" "Error: period -1 is out of range; the period is 0 or more seconds" 255 "$PROGRAM" -p -1 127.0.0.1
pid=$PID
stop_capture negative
python3 "$WIRE_CHECK" "$WORK/negative.pcap" --id $pid >"$WORK/negative.check"
check_eq "negative period: no request" "requests=0" "$(grep -o '^requests=[0-9]*' "$WORK/negative.check")"
finish
