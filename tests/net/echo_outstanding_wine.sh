# The Windows echo service (IcmpSendEcho2 with an APC) under Wine with many requests in flight:
# see echo_outstanding_lib.sh. Wine runs as root here; its iphlpapi serves the requests.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/wine.sh"
source "$SOURCE_DIR/tests/lib/testbed.sh"
need_root "network namespaces"
missing=$(testbed_missing)
[ -z "$missing" ] || skip "test bed lacks: $missing"
PROBE_EXE=$WORK/echo_probe.exe
build_echo_probe_exe "$PROBE_EXE"
# The first start of a fresh prefix takes a while: not inside a timed phase.
wine cmd /c exit >/dev/null 2>&1

start_outstanding_probe() { # output file, target
  # Its server in the phase's namespace, started before the timed run: not the one started
  # outside or in the namespace of the phase before.
  keep_wineserver ip netns exec "$TB_A"
  ip netns exec "$TB_A" wine cmd /c exit >/dev/null 2>&1
  ip netns exec "$TB_A" wine "$PROBE_EXE" run 0.02 "$2" >"$1" 2>"$1.err" &
  PROBE_PID=$!
  kill_later $PROBE_PID -9
}
source "$SOURCE_DIR/tests/net/echo_outstanding_lib.sh"
