# The Linux echo service with many requests in flight: see echo_outstanding_lib.sh.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/testbed.sh"
need_root "network namespaces"
missing=$(testbed_missing)
[ -z "$missing" ] || skip "test bed lacks: $missing"
PROBE=$BUILD_DIR/tests/echo_probe
[ -x "$PROBE" ] || { echo "no $PROBE"; exit 1; }
command -v setpriv >/dev/null || skip "setpriv is not installed"

start_outstanding_probe() { # output file, target
  tb_a sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
  # Not through tb_a: $! must be the program itself.
  ip netns exec "$TB_A" setpriv --reuid=65534 --regid=65534 --clear-groups "$PROBE" run 0.02 "$2" \
    >"$1" 2>"$1.err" &
  PROBE_PID=$!
  kill_later $PROBE_PID
}
# ICMPv6 datagram sockets too (Wine's Icmp6CreateFile is a stub: IPv4 only there).
OUTSTANDING_FAMILIES="4 6"
source "$SOURCE_DIR/tests/net/echo_outstanding_lib.sh"
