# The real Linux program with an HTTP target: probed once the window is open, a stalled server
# replaced after 3 s, and a target whose request cannot fit refused before any window.
source "$SOURCE_DIR/tests/lib/common.sh"
for t in Xvfb python3; do command -v $t >/dev/null || skip "$t is not installed"; done
PEER="python3 $SOURCE_DIR/tests/net/http_peer.py"
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1

for program in trovik trovik-noadmin; do
  $PEER program normal 0.1 2.0 "$BUILD_DIR/$program" "http://127.0.0.1:{port}" 0.1 >"$WORK/out" 2>&1 \
    && pass "$program: probes http://127.0.0.1:port" || fail "$program: $(cat "$WORK/out")"
done
$PEER program stall 0.1 3.6 "$BUILD_DIR/trovik" "http://127.0.0.1:{port}" 0.1 >"$WORK/out" 2>&1 \
  && pass "trovik: stalled server, new connection after 3 s" || fail "trovik stall: $(cat "$WORK/out")"

# 8192 - 51 bytes of path make a request of 8192 bytes, one more than the buffer takes with its zero.
long=$(printf 'a%.0s' $(seq 8141))
env -u DISPLAY "$BUILD_DIR/trovik" "http://h/$long" >"$WORK/out" 2>"$WORK/err"
check_eq "request of 8192 bytes: status" 255 $?
check_eq "request of 8192 bytes: message" \
  "Error: the HTTP target http://h/$(printf 'a%.0s' $(seq 58))... is too long: its request does not fit in 8192 bytes" \
  "$(cat "$WORK/err")"
finish
