# The raw-socket prober across the namespace test bed (10 ms each way): its median round trip
# against the capture of its own packets and against ping's in the same run, then 20 % of the
# replies dropped by nftables: once the sweep has passed the last drop, the host's loss count
# equals the rule's counter.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/testbed.sh"
source "$SOURCE_DIR/tests/net/icmp_lib.sh"
need_root "network namespaces and raw sockets"
missing=$(testbed_missing)
[ -z "$missing" ] || skip "test bed lacks: $missing"
for t in ping tcpdump python3; do command -v $t >/dev/null || skip "$t is not installed"; done

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

testbed_up 10 || exit 1

# 1. Delay. wirefilter's delay depends on when a packet arrives (it keeps whole milliseconds),
# and two flows sharing the wire at once were measured on the capture to get medians 0.15 ms
# apart. So ping runs after us, alone, at our rate (one request every 20 ms), with
# ping's size (64 bytes: 44 extra), timed as we are, user space to user space (-U); the capture
# holds the truth for our own packets.
IN=$TB_A start_capture delay va || exit 1
IN=$TB_A start_probe delay -s 44 $TB_ADDR_B
if wait_report delay 8 20; then
  grep "^t=8 " "$WORK/delay.out"
  ours=$(field delay 8 0 median_ms)
  at_least "a 20 ms round trip (the wire works)" "$ours" 15
  check_eq "no losses" 0 "$(field delay 8 0 losses)"
  check_eq "no failed send" 0 "$(field delay 8 0 failed)"
else
  fail "delay run"
  ours=-1
fi
pattern=$(probe_pattern delay)
stop_probe delay
tb_a ping -n -U -i 0.02 -c 420 -W 2 $TB_ADDR_B >"$WORK/ping.out" 2>&1
stop_capture delay
tail -2 "$WORK/ping.out"
python3 "$WIRE_CHECK" "$WORK/delay.pcap" --pattern "$pattern" --extra 44 >"$WORK/delay.check"
check_eq "requests on the wire as built" 0 $?
cat "$WORK/delay.check"
wire=$(sed -n 's/.*wire_median_ms=\([0-9.-]*\).*/\1/p' "$WORK/delay.check")
# ping prints 0.1 ms steps here, truncated: its true median lies in [m, m + 0.1).
ping=$(sed -n 's/.*time=\([0-9.]*\) ms.*/\1/p' "$WORK/ping.out" | median)
# ping's own packets in the same capture, paired by identifier and sequence.
ping_wire=$(python3 - "$WORK/delay.pcap" "$pattern" "$(dirname "$WIRE_CHECK")" <<'PY'
import statistics, sys
sys.path.insert(0, sys.argv[3])
from icmp_wire_check import packets
ours, sent, trips = bytes.fromhex(sys.argv[2]), {}, []
for when, ip in packets(sys.argv[1]):
    if len(ip) < 28 or ip[9] != 1:
        continue
    icmp = ip[(ip[0] & 15) * 4:]
    if icmp[12:20] == ours or icmp[0] not in (0, 8):
        continue
    key = bytes(icmp[4:8])
    if icmp[0] == 8:
        sent[key] = when
    elif key in sent:
        trips.append((when - sent.pop(key)) * 1000)
print("%.4f" % statistics.median(trips) if trips else -1)
PY
)
echo "median round trip: ours $ours ms (wire $wire ms), ping's $ping ms (printed, truncated; wire $ping_wire ms)"
# Our stamps are the kernel's own, taken as the request leaves and as the reply comes in, a few
# microseconds from the capture's on either side; the user-space times of before lay 50 us and
# more above it. Printed against ping's, bounded loosely (a loaded machine).
at_least "median not below the capture's" "$ours" "$(awk -v w="$wire" 'BEGIN { print w - 0.05 }')"
at_most "median within 0.05 ms above the capture's" "$ours" "$(awk -v w="$wire" 'BEGIN { print w + 0.05 }')"
# wirefilter delays each flow by whole milliseconds from its own arrival phase, so ping's packets
# and ours see medians on the wire up to some tenths of a millisecond apart even one after the
# other. What is compared is what each program adds to its own packets' time on the wire.
ours_added=$(awk -v o="$ours" -v w="$wire" 'BEGIN { print o - w }')
ping_added=$(awk -v p="$ping" -v w="$ping_wire" 'BEGIN { print p + 0.05 - w }')
echo "added to the wire: ours $ours_added ms, ping's $ping_added ms"

# 2. Loss: 20 % of the echo replies dropped for 8 s, then none; the sweep takes slots older
# than 4 s, so 6 s later every dropped probe has been counted.
IN=$TB_A start_probe loss $TB_ADDR_B
wait_report loss 1 20 || fail "loss run"
testbed_loss random || exit 1
sleep 8
testbed_loss off
t=$(sed -n 's/^t=\([0-9.]*\) .*/\1/p' "$WORK/loss.out" | tail -1)
t=$((${t:-0} + 6))
if wait_report loss $t 20; then
  grep "^t=$t " "$WORK/loss.out"
  dropped=$(testbed_counter)
  losses=$(field loss $t 0 losses)
  echo "replies dropped by the rule: $dropped; losses counted: $losses"
  at_least "a fifth of some 400 replies dropped" "$dropped" 40
  check_eq "loss count equals the drop counter" "$dropped" "$losses"
  sent=$(field loss $t 0 sent) replies=$(field loss $t 0 replies)
  at_most "every probe answered, lost or in flight (sent - replies - losses)" $((sent - replies - losses)) 3
else
  fail "loss run"
fi
stop_probe loss
finish
