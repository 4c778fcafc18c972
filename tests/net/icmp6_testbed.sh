# IPv6 across the namespace test bed (2 ms each way, addresses without duplicate address
# detection): the raw prober's ICMPv6 echo requests byte for byte as the peer's namespace
# receives them; 20 % of the echo replies dropped by an ip6 nftables rule while the raw and the
# echo-service prober run side by side, the losses they count adding up to the rule's counter;
# both probers on a link-local target with its zone;
# then the real trovik with IPv4, IPv6 and HTTP-over-IPv6 targets in one window, and names that
# have both families taken IPv4 first, or IPv6 after -6, and one with only IPv6 taken as such.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/testbed.sh"
source "$SOURCE_DIR/tests/net/icmp_lib.sh"
need_root "network namespaces and raw sockets"
missing=$(testbed_missing)
[ -z "$missing" ] || skip "test bed lacks: $missing"
for t in ping tcpdump python3 setpriv unshare Xvfb; do command -v $t >/dev/null || skip "$t is not installed"; done
ECHO_PROBE=$BUILD_DIR/tests/echo_probe
PROGRAM=$BUILD_DIR/trovik
for f in "$ECHO_PROBE" "$PROGRAM"; do [ -x "$f" ] || { echo "no $f"; exit 1; }; done

testbed_up 2 || exit 1
testbed_ipv6 || exit 1

# 1. The requests as they arrive at the peer (on its end of the veth pair: b's kernel answers ARP
# for its added IPv4 addresses from br0, so their requests never cross br1), with an odd extra size.
IN=$TB_B start_capture wire vb || exit 1
IN=$TB_A start_probe wire -s 37 $TB_ADDR6_B
wait_report wire 3 20 || fail "wire run"
stop_probe wire
stop_capture wire
python3 "$WIRE_CHECK" "$WORK/wire.pcap" --id "$(probe_pid wire)" --pattern "$(probe_pattern wire)" --extra 37 \
  >"$WORK/wire.check"
status=$?
cat "$WORK/wire.check"
check_eq "ICMPv6 requests on the wire as built (type 128, 57 bytes, hop limit 255, checksum)" 0 $status
wired=$(sed -n 's/^requests=\([0-9]*\) replies=\([0-9]*\) destinations=\([^ ]*\).*/\1 \2 \3/p' "$WORK/wire.check")
set -- $wired
at_least "requests in 3 s" "${1:-0}" 100
at_least "replies sent back" "${2:-0}" $((${1:-0} - 2))
check_eq "sent to" $TB_ADDR6_B "${3:-}"
at_least "replies recorded" "$(field wire 3 0 replies)" $(($(field wire 3 0 sent) - 3))

# 2. Loss, both probers at once: 20 % of the ICMPv6 echo replies dropped for 6 s, then none;
# 6 s later every probe older than 4 s is settled.
tb_a sysctl -q -w net.ipv4.ping_group_range="0 2147483647" # ICMPv6 datagram sockets too
IN=$TB_A start_probe loss $TB_ADDR6_B
ip netns exec "$TB_A" setpriv --reuid=65534 --regid=65534 --clear-groups "$ECHO_PROBE" run 0.02 $TB_ADDR6_B \
  >"$WORK/echo.out" 2>"$WORK/echo.err" </dev/null &
PID_echo=$!
kill_later $PID_echo
wait_report loss 1 20 || fail "loss run"
for i in $(seq 50); do grep -q '^t=1 ' "$WORK/echo.out" && break; sleep 0.1; done
grep -q '^t=1 ' "$WORK/echo.out" || fail "echo prober: $(cat "$WORK/echo.out" "$WORK/echo.err")"
testbed_loss6 random || exit 1
sleep 6
testbed_loss6 off
t=$(sed -n 's/^t=\([0-9.]*\) .*/\1/p' "$WORK/loss.out" | tail -1)
t=$((${t:-0} + 6))
te=$(sed -n 's/^t=\([0-9]*\) .*/\1/p' "$WORK/echo.out" | tail -1)
te=$((${te:-0} + 6))
wait_report loss $t 20 || fail "no report t=$t from the raw prober"
for i in $(seq 100); do grep -q "^t=$te " "$WORK/echo.out" && break; sleep 0.1; done
stop_probe loss
kill $PID_echo 2>/dev/null; wait $PID_echo 2>/dev/null
grep "^t=$t " "$WORK/loss.out"
grep "^t=$te " "$WORK/echo.out"
dropped=$(testbed_counter6)
raw_losses=$(field loss $t 0 losses)
echo_losses=$(sed -n "s/^t=$te host=0 .*lost=\([0-9]*\).*/\1/p" "$WORK/echo.out")
echo "ICMPv6 replies dropped by the rule: $dropped; losses counted: raw $raw_losses, echo service $echo_losses"
at_least "a fifth of some 600 replies dropped" "$dropped" 60
at_least "the raw prober counts losses" "${raw_losses:-0}" 20
at_least "the echo-service prober counts losses" "${echo_losses:-0}" 20
check_eq "losses of both probers add up to the drop counter" "$dropped" $((${raw_losses:-0} + ${echo_losses:-0}))

# 2b. A link-local target with its zone (the peer's bridge behind the wire, through va): the
# scope goes with every request, and the replies, whose sender names the interface, are recorded
# by both probers.
link_local=""
for i in $(seq 50); do
  link_local=$(tb_b ip -6 -o addr show dev br1 scope link | grep -v tentative | sed -n 's/.* inet6 \(fe80::[0-9a-f:]*\)\/64 .*/\1/p' | head -1)
  [ -n "$link_local" ] && break
  sleep 0.1
done
if [ -n "$link_local" ]; then
  IN=$TB_A start_probe zone "$link_local%va"
  ip netns exec "$TB_A" setpriv --reuid=65534 --regid=65534 --clear-groups "$ECHO_PROBE" run 0.02 "$link_local%va" \
    >"$WORK/zone_echo.out" 2>"$WORK/zone_echo.err" </dev/null &
  PID_zone_echo=$!
  kill_later $PID_zone_echo
  if wait_report zone 2 20; then
    grep "^t=2 " "$WORK/zone.out"
    at_least "$link_local%va: the raw prober's replies" "$(field zone 2 0 replies)" $(($(field zone 2 0 sent) - 3))
  else
    fail "link-local run"
  fi
  for i in $(seq 50); do grep -q '^t=2 ' "$WORK/zone_echo.out" && break; sleep 0.1; done
  line=$(grep '^t=2 ' "$WORK/zone_echo.out")
  echo "$line"
  sent=$(echo "$line" | sed -n 's/.* sent=\([0-9]*\).*/\1/p') replies=$(echo "$line" | sed -n 's/.* replies=\([0-9]*\).*/\1/p')
  at_least "$link_local%va: the echo-service prober's replies" "${replies:-0}" $((${sent:-0} - 3))
  stop_probe zone
  kill $PID_zone_echo 2>/dev/null; wait $PID_zone_echo 2>/dev/null
else
  fail "no link-local address on the peer's br1"
fi

# 3. The real program: an IPv6 target first (the default title names it as written), an IPv4
# one, HTTP over IPv6 (a keep-alive server in the peer), and two names with both families from
# a hosts file of the program's own (and a name server on 127.0.0.1 that is not there):
# dual.test taken as IPv4, other.test after -6 as IPv6, v6only.test as IPv6.
tb_b ip addr add 10.200.0.3/24 dev br1
tb_b ip addr add 10.200.0.4/24 dev br1
tb_b ip addr add fd00:200::3/64 dev br1 nodad
tb_b ip addr add fd00:200::4/64 dev br1 nodad
tb_b ip addr add fd00:200::5/64 dev br1 nodad
cat >"$WORK/hosts" <<EOF
10.200.0.3 dual.test
fd00:200::3 dual.test
10.200.0.4 other.test
fd00:200::4 other.test
fd00:200::5 v6only.test
EOF
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"$WORK/resolv.conf"
ip netns exec "$TB_B" python3 - $TB_ADDR6_B 8080 >"$WORK/http.out" 2>&1 <<'PY' &
import http.server, socket, sys
class Head(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_HEAD(self):
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()
    def log_message(self, *args):
        pass
class Server(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET6
Server((sys.argv[1], int(sys.argv[2])), Head).serve_forever()
PY
kill_later $!
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
IN=$TB_B start_capture mixed vb || exit 1
ip netns exec "$TB_A" unshare -m sh -c 'mount --bind "$1" /etc/hosts && mount --bind "$2" /etc/resolv.conf && shift 2 && exec "$@"' \
  sh "$WORK/hosts" "$WORK/resolv.conf" "$PROGRAM" -l "$WORK/mixed.csv" $TB_ADDR6_B -h $TB_ADDR_B \
  -h "http://[$TB_ADDR6_B]:8080/" -h dual.test -h v6only.test -6 -h other.test \
  >"$WORK/mixed.out" 2>"$WORK/mixed.err" </dev/null &
pid=$!
kill_later $pid -9
if wait_window "^$TB_ADDR6_B - trovik" 20 >/dev/null; then
  pass "the window, titled with the IPv6 target as written"
  logged() { awk -F, -v t="$1" '$2 == t && $4 == "ok"' "$WORK/mixed.csv" 2>/dev/null | wc -l; }
  for i in $(seq 100); do [ "$(logged other.test)" -ge 100 ] && break; sleep 0.1; done
else
  fail "no window: $(cat "$WORK/mixed.err")"
fi
kill $pid 2>/dev/null; wait $pid 2>/dev/null
stop_capture mixed
for target in $TB_ADDR6_B $TB_ADDR_B "http://[$TB_ADDR6_B]:8080/" dual.test v6only.test other.test; do
  at_least "$target: answered probes in the log" "$(logged "$target")" 50
done
python3 "$WIRE_CHECK" "$WORK/mixed.pcap" --id $pid >"$WORK/mixed.check"
check_eq "the program's requests on the wire as built" 0 $?
cat "$WORK/mixed.check"
check_eq "requests went to" "10.200.0.2,10.200.0.3,$TB_ADDR6_B,fd00:200::4,fd00:200::5" \
  "$(sed -n 's/.* destinations=\([^ ]*\) .*/\1/p' "$WORK/mixed.check")"
finish
