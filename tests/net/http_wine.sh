# The Windows programs under Wine with an HTTP target: probed once the window is open, and a
# stalled server replaced after 3 s (the Winsock side of shutting a worker's socket down).
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/wine.sh"
command -v python3 >/dev/null || skip "python3 is not installed"
PEER="python3 $SOURCE_DIR/tests/net/http_peer.py"
start_xvfb
setup_wine
# The first start in a fresh prefix is slow; let it happen before anything is timed.
wine "$BUILD_WIN_DIR/trovik.exe" -m >/dev/null 2>&1 &
dismiss_wine_box trovik || fail "first start: no usage box"
wait_status $! 30 >/dev/null

for program in trovik.exe trovik-noadmin.exe; do
  $PEER program normal 0.1 2.0 wine "$BUILD_WIN_DIR/$program" "http://127.0.0.1:{port}" 0.1 >"$WORK/out" 2>&1 \
    && pass "$program: probes http://127.0.0.1:port" || fail "$program: $(cat "$WORK/out")"
done
# Over IPv6: the address in brackets, and in the Host header as written there.
for program in trovik.exe trovik-noadmin.exe; do
  $PEER program normal6 0.1 2.0 wine "$BUILD_WIN_DIR/$program" "http://[::1]:{port}" 0.1 >"$WORK/out" 2>&1 \
    && pass "$program: probes http://[::1]:port" || fail "$program over IPv6: $(cat "$WORK/out")"
done
$PEER program stall 0.1 3.6 wine "$BUILD_WIN_DIR/trovik.exe" "http://127.0.0.1:{port}" 0.1 >"$WORK/out" 2>&1 \
  && pass "trovik.exe: stalled server, new connection after 3 s" || fail "trovik.exe stall: $(cat "$WORK/out")"
finish
