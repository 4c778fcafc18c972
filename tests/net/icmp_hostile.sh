# Both ICMP probers against a hostile peer of our own (tests/net/hostile_peer.py) on the test bed:
# the peer's namespace answers no echo request itself, the peer answers each of its addresses in
# its own bad way (IP options, an early reply with a bad checksum, forged replies carrying
# another host's or another probe's payload, duplicates, a flood of near misses). The raw prober
# (trovik's) and the echo-service prober (trovik-noadmin's) run side by side. Checked against a
# capture on the prober's side: every host's recorded replies are exactly the probes that had a
# genuine reply, the forger's host records none, and no round trip is shorter than the delay
# before the genuine reply.
#   icmp_hostile.sh [4|6]   IPv4 (the default) or IPv6, where destination options headers take the
#                           place of IP options and the flow label marks the genuine replies
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/testbed.sh"
source "$SOURCE_DIR/tests/net/icmp_lib.sh"
need_root "namespaces and raw ICMP sockets"
missing=$(testbed_missing)
[ -z "$missing" ] || skip "the test bed needs: $missing"
for t in tcpdump python3 setpriv; do command -v $t >/dev/null || skip "$t is not installed"; done
ECHO_PROBE=$BUILD_DIR/tests/echo_probe
[ -x "$ECHO_PROBE" ] || { echo "no $ECHO_PROBE"; exit 1; }

DELAY_MS=20 # before the genuine reply of the badsum and flood hosts
testbed_up 1 || { fail "test bed"; finish; }
if [ "${1:-4}" = 6 ]; then
  testbed_ipv6 || { fail "IPv6 on the test bed"; finish; }
  tb_b sysctl -q -w net.ipv6.icmp.echo_ignore_all=1
  PREFIX=fd00:200:: SUFFIX="/64 nodad" NFT_FAMILY=ip6 ECHO_REQUEST="icmpv6 type echo-request"
  GENUINE_FILTER='ip6 and ip6[2:2] = 0x4701' # not "icmp6": it misses what follows an options header
else
  tb_b sysctl -q -w net.ipv4.icmp_echo_ignore_all=1
  PREFIX=10.200.0. SUFFIX=/24 NFT_FAMILY=inet ECHO_REQUEST="icmp type echo-request"
  GENUINE_FILTER='icmp and ip[4:2] = 0x4701'
fi
tb_a sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
hosts="" roles=""
n=2
for role in options badsum forger:${PREFIX}6 dup flood; do
  address=$PREFIX$n
  [ $n -gt 2 ] && tb_b ip addr add $address$SUFFIX dev br1
  hosts="$hosts $address" roles="$roles $address=$role"
  n=$((n + 1))
done
names=(options badsum forger dup flood) # by host index

ip netns exec "$TB_B" python3 "$SOURCE_DIR/tests/net/hostile_peer.py" --seconds 60 --delay-ms $DELAY_MS --log "$WORK/peer.log" $roles \
  >"$WORK/peer.out" 2>&1 &
kill_later $!
for i in $(seq 50); do [ -s "$WORK/peer.log" ] && break; sleep 0.1; done
[ -s "$WORK/peer.log" ] || { fail "the peer did not start: $(cat "$WORK/peer.out")"; finish; }
# Only the peer's genuine replies, filtered in the kernel, so that the flood cannot make the capture
# drop any.
ip netns exec "$TB_A" tcpdump -i va --immediate-mode -U -B 16384 -n -w "$WORK/wire.pcap" "$GENUINE_FILTER" \
  >"$WORK/wire.tcpdump" 2>&1 &
CAP_wire=$!
kill_later $CAP_wire
for i in $(seq 50); do grep -q "listening on" "$WORK/wire.tcpdump" && break; sleep 0.1; done
grep -q "listening on" "$WORK/wire.tcpdump" || { fail "tcpdump did not start: $(cat "$WORK/wire.tcpdump")"; finish; }

RAW_PATTERN=5248415750524f42
IN=$TB_A start_probe raw -P $RAW_PATTERN -r 1 $hosts
ip netns exec "$TB_A" setpriv --reuid=65534 --regid=65534 --clear-groups "$ECHO_PROBE" run 0.02 $hosts \
  >"$WORK/echo.out" 2>"$WORK/echo.err" </dev/null &
PID_echo=$!
kill_later $PID_echo

wait_report raw 6 30 || { fail "no report from the raw prober"; finish; }
# Then no request reaches the peer any more; once it has sent what it still held, nothing is on
# its way, and the next reports of both probers are final for what was answered.
tb_b nft -f - <<NFT
table $NFT_FAMILY hostile_freeze {
  chain input {
    type filter hook input priority 0; policy accept;
    $ECHO_REQUEST drop
  }
}
NFT
for i in $(seq 100); do grep -q 'pending=0' "$WORK/peer.log" && break; sleep 0.1; done
grep -q 'pending=0' "$WORK/peer.log" || fail "the peer still holds replies"
t=$(sed -n 's/^t=\([0-9]*\) host=0 .*/\1/p' "$WORK/raw.out" | tail -1)
wait_report raw $((t + 2)) 20 || fail "no final report from the raw prober"
te=$(sed -n 's/^t=\([0-9]*\) host=0 .*/\1/p' "$WORK/echo.out" | tail -1)
for i in $(seq 50); do grep -q "^t=$((te + 2)) host=4 " "$WORK/echo.out" && break; sleep 0.1; done
grep -q "^t=$((te + 2)) host=4 " "$WORK/echo.out" || fail "no final report from the echo prober"
stop_probe raw
kill $PID_echo 2>/dev/null; wait $PID_echo 2>/dev/null
stop_capture wire
cat "$WORK/peer.log"
check_eq "capture: no packet dropped" 0 "$(sed -n 's/^\([0-9]*\) packets dropped by kernel/\1/p' "$WORK/wire.tcpdump")"

# Per address and prober, the probes that got at least one genuine reply (IP identification or
# flow label 0x4701 from the peer), told apart by the payload's pattern: the raw prober's is fixed here.
python3 - "$WORK/wire.pcap" $RAW_PATTERN "$(dirname "$WIRE_CHECK")" >"$WORK/wire.counts" <<'PY'
import socket, struct, sys
sys.path.insert(0, sys.argv[3])
from icmp_wire_check import packets
raw = bytes.fromhex(sys.argv[2])
answered = {}
for when, ip in packets(sys.argv[1]):
    if len(ip) >= 48 and ip[0] >> 4 == 6 and struct.unpack("!I", ip[0:4])[0] & 0xFFFFF == 0x4701:
        at = 40 + ((ip[41] + 1) * 8 if ip[6] == 60 else 0)  # past a destination options header
        icmp, reply, source = ip[at:], 129, socket.inet_ntop(socket.AF_INET6, ip[8:24])
    elif len(ip) >= 20 and ip[9] == 1 and struct.unpack("!H", ip[4:6])[0] == 0x4701:
        icmp, reply, source = ip[(ip[0] & 15) * 4:], 0, socket.inet_ntop(socket.AF_INET, ip[12:16])
    else:
        continue
    if len(icmp) < 20 or icmp[0] != reply:
        continue
    kind = "raw" if icmp[12:20] == raw else "echo"
    answered.setdefault((kind, source), set()).add(struct.unpack("!I", icmp[8:12])[0])
for (kind, source), cycles in sorted(answered.items()):
    print(kind, source, len(cycles))
PY
cat "$WORK/wire.counts"
genuine() { awk -v k=$1 -v s=$2 '$1 == k && $2 == s { print $3; f = 1 } END { if (!f) print 0 }' "$WORK/wire.counts"; }
final() { # name host key: from the last report of the name
  sed -n "s/^t=[0-9.]* host=$2 .*\b$3=\([0-9.-]*\).*/\1/p" "$WORK/$1.out" | tail -1
}

for i in 0 1 2 3 4; do
  address=$PREFIX$((i + 2)) name=${names[$i]}
  echo "$name ($address): raw $(grep "^t=[0-9]* host=$i " "$WORK/raw.out" | tail -1)"
  echo "$name ($address): echo $(grep "^t=[0-9]* host=$i " "$WORK/echo.out" | tail -1)"
  check_eq "$name, raw prober: replies recorded = probes genuinely answered" \
    "$(genuine raw $address)" "$(final raw $i replies)"
  check_eq "$name, echo prober: replies recorded = probes genuinely answered" \
    "$(genuine echo $address)" "$(final echo $i replies)"
done
for i in 0 1 3 4; do
  at_least "${names[$i]}: the raw prober's probes answered" "$(genuine raw $PREFIX$((i + 2)))" 200
  at_least "${names[$i]}: the echo prober's probes answered" "$(genuine echo $PREFIX$((i + 2)))" 200
done
check_eq "forger: no genuine reply on the wire" 0 "$(genuine raw ${PREFIX}4)"
at_least "forger: the raw prober counts its probes lost" "$(final raw 2 losses)" 100
at_least "forger: the echo prober counts its probes lost" "$(final echo 2 lost)" 100
at_least "forger: hostile replies sent (its own and the dup host's copies)" \
  "$(awk -v a=${PREFIX}4 '$1 == a { sub(/.*hostile=/, ""); print }' "$WORK/peer.log")" 500
for i in 1 4; do
  at_least "${names[$i]}: shortest round trip (ms) is the genuine reply's" "$(final raw $i min_ms)" $DELAY_MS
done
finish
