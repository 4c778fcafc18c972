# A host name that resolves at start-up and not later. In a network namespace and a mount
# namespace of the test's own, /etc/resolv.conf names our DNS server on 127.0.0.1, which answers
# the first two queries (the start's check of every target, the first connection) and then none. The real program probes http://NAME:PORT/ (the HTTP prober
# resolves at every connection); the HTTP server is then killed, the watchdog starts a new
# worker, its lookup finds no answer, and the program ends through the fatal path: the box
# captioned "trovik" with "Error: cannot resolve hostname NAME: <system text>\n", status -1.
source "$SOURCE_DIR/tests/lib/common.sh"
need_root "network and mount namespaces"
for t in unshare python3 xdotool; do command -v $t >/dev/null || skip "$t is not installed"; done
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
NAME=trovik-fault.test
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"$WORK/resolv.conf"
cat >"$WORK/inner.sh" <<INNER
set -u
ip link set lo up
mount --bind "$WORK/resolv.conf" /etc/resolv.conf || exit 3
python3 "$SOURCE_DIR/tests/fault/dns_server.py" $NAME "$WORK/dns.log" 2 2>"$WORK/dns.err" &
echo \$! >"$WORK/dns.pid"
python3 "$SOURCE_DIR/tests/fault/http_server.py" --port 8080 --counts "$WORK/counts" >"$WORK/http.out" 2>&1 &
echo \$! >"$WORK/http.pid"
for i in \$(seq 100); do grep -q ready "$WORK/dns.log" 2>/dev/null && grep -q ready "$WORK/http.out" && break; sleep 0.05; done
exec "$BUILD_DIR/trovik" -p 0.05 -t resolve-once http://$NAME:8080/
INNER
# unshare execs the shell, which execs the program: the pid stays the program's.
unshare --net --mount bash "$WORK/inner.sh" >"$WORK/out" 2>"$WORK/err" </dev/null &
pid=$!
kill_later $pid -9
on_exit 'kill -9 $(cat "$WORK/dns.pid" "$WORK/http.pid" 2>/dev/null)'
wait_window '^resolve-once$' 20 >/dev/null ||
  { fail "no window [$(cat "$WORK/err")] DNS: $(tr '\n' ' ' <"$WORK/dns.log")"$'\n'"$(describe_process $pid)"; finish; }
requests() { python3 -c 'import json,sys; print(sum(json.load(open(sys.argv[1])).values()))' "$WORK/counts" 2>/dev/null || echo 0; }
for i in $(seq 100); do [ "$(requests)" -ge 20 ] && break; sleep 0.1; done
at_least() { [ "$2" -ge "$3" ] 2>/dev/null && pass "$1 ($2 >= $3)" || fail "$1: $2, expected >= $3"; }
at_least "requests answered while the name resolved" "$(requests)" 20
kill -9 "$(cat "$WORK/http.pid")"
# The next worker comes 3 s after the last activity; its lookup waits 1 s for an answer.
box=$(wait_window '^trovik$' 20) ||
  { fail "no box captioned trovik [$(cat "$WORK/err")] DNS: $(tr '\n' ' ' <"$WORK/dns.log")"$'\n'"$(describe_process $pid)"; finish; }
sleep 0.3
check_eq "box text (standard error)" "Error: cannot resolve hostname $NAME: Temporary failure in name resolution" "$(cat "$WORK/err")"
xdotool windowfocus --sync "$box" key Return 2>/dev/null
wait_status $pid 10 >/dev/null
check_eq "status (-1)" 255 "$WAIT_STATUS"
check_eq "the DNS server answered twice" 2 "$(grep -c '^answered' "$WORK/dns.log")"
at_least "lookups after the first (none answered)" "$(grep -c "^ignored $NAME 1" "$WORK/dns.log")" 1
finish
