# The HTTP server killed (SIGKILL) and started again 20 times under the real HTTP prober
# (fault_probe, period 0.05 s). Most restarts are at once; three times the server stays down for
# 4 s, so that the prober's reconnection is refused. Checked: after every restart the replies
# come again; a refused connection shows its status text, and the next connection clears it;
# the request numbers keep growing; no thread, socket or CPU is left over (no superseded worker
# lingers, no descriptor leaks, no spin on a closed connection). The watchdog's 3 s rule makes
# each cycle take 3 s or more: about 70 s in all.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/fault/fault_lib.sh"
command -v python3 >/dev/null || skip "python3 is not installed"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
SERVER_PID="" STARTS=0
start_server() {
  STARTS=$((STARTS + 1))
  local out=$WORK/server.$STARTS.out
  python3 "$SOURCE_DIR/tests/fault/http_server.py" --port "$port" >"$out" 2>&1 &
  SERVER_PID=$!
  kill_later $SERVER_PID -9
  local i
  for i in $(seq 100); do grep -q ready "$out" 2>/dev/null && return 0; sleep 0.05; done
  fail "the server did not start"; cat "$out"
}
kill_server() { kill -9 "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null; }

start_server
start_fault_probe probe -p 0.05 -r 0.5 "http://127.0.0.1:$port/"
replies() { fault_field "$(fault_report probe)" 0 replies; }
# Waits up to $2 s for the replies to pass $1; prints the count.
replies_after() {
  local i r
  for i in $(seq $(($2 * 10))); do
    r=$(replies)
    [ -n "$r" ] && [ "$r" -gt "$1" ] && { echo "$r"; return 0; }
    sleep 0.1
  done
  echo "${r:-none}"; return 1
}
replies_after 10 10 >/dev/null || { fail "no replies at the start"; finish; }
first=$(fault_report probe)
refused_seen=0 cleared=0 resumed=0
for cycle in $(seq 20); do
  kill_server
  killed_at=$(fault_field "$(fault_report probe)" - t)
  if [ $((cycle % 7)) -eq 0 ] || [ $cycle -eq 20 ]; then
    # Down past the watchdog's 3 s: the new worker's connection is refused.
    sleep 4.2
    text=$(sed -n "s/^text=//p" <<<"$(fault_report probe)")
    [ "$text" = '127.0.0.1: ERROR connecting: Connection refused (111)\n' ] && refused_seen=$((refused_seen + 1)) \
      || echo "cycle $cycle: status text [$text]"
  else
    sleep 0.2
  fi
  start_server
  # The first report after the kill: no new worker connects within 3 s of the last activity,
  # so its count is the count at the kill.
  wait_fault_report probe "$(awk -v t="$killed_at" 'BEGIN { printf "%.1f", t + 0.5 }')" 5 >/dev/null
  before=$(replies)
  if replies_after "$before" 15 >/dev/null; then
    resumed=$((resumed + 1))
    # A connection clears the text before its first request: the report with the reply shows it.
    text=$(sed -n 's/^text=//p' <<<"$(fault_report probe)")
    [ -z "$text" ] && cleared=$((cleared + 1)) || echo "cycle $cycle: status text [$text] once connected"
  else
    echo "cycle $cycle: no reply after the restart"
  fi
done
sleep 1
last=$(fault_report probe)
check_eq "replies again after every one of the 20 restarts" 20 "$resumed"
check_eq "the refused reconnections showed their status text" 3 "$refused_seen"
check_eq "the status text cleared once connected again" 20 "$cleared"
at_least "request numbers kept growing" "$(fault_field "$last" 0 sent)" "$(( $(fault_field "$first" 0 sent) + 100 ))"
t0=$(fault_field "$first" - t) t1=$(fault_field "$last" - t)
c0=$(fault_field "$first" - cpu) c1=$(fault_field "$last" - cpu)
cpu=$(awk -v a="$c0" -v b="$c1" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.1f", 100 * (b - a) / (t1 - t0) }')
echo "CPU over the restarts: $cpu % of one core; losses counted: $(fault_field "$last" 0 losses);" \
  "threads $(fault_field "$first" - tasks) -> $(fault_field "$last" - tasks); descriptors $(fault_field "$first" - fds) -> $(fault_field "$last" - fds)"
at_most "CPU over the restarts (% of one core; a spinning worker would take 100)" "$cpu" 20
at_most "threads at the end (no superseded worker left)" "$(fault_field "$last" - tasks)" "$(fault_field "$first" - tasks)"
at_most "descriptors at the end (no socket left open)" "$(fault_field "$last" - fds)" "$(fault_field "$first" - fds)"
finish
