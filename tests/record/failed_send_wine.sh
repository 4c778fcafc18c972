# Sends the system refuses, in the probe log of trovik-noadmin.exe under Wine (its service tells
# the refusal as the request's completion, "GENERAL FAILURE"): see failed_send_lib.sh. Wine's
# server and its network service start inside the namespace, so the requests are sent there.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/wine.sh"
source "$SOURCE_DIR/tests/net/icmp_lib.sh"
source "$SOURCE_DIR/tests/record/record_lib.sh"
need_root "namespaces"
for t in Xvfb xdotool python3 ping; do command -v $t >/dev/null || skip "$t is not installed"; done
[ -f "$BUILD_WIN_DIR/trovik-noadmin.exe" ] || skip "no Windows build in $BUILD_WIN_DIR"
start_xvfb
source "$SOURCE_DIR/tests/record/failed_send_lib.sh"
setup_wine
# setup_wine's own command started the server outside: it ends, and the next one starts inside.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
ip netns exec $FS wine cmd /c exit >/dev/null 2>&1 # the first start of a fresh prefix takes a while
mkdir -p "$WORK/run"
cd "$WORK/run"
start_failed() { # name
  ip netns exec $FS wine "$BUILD_WIN_DIR/$1.exe" -p 0.1 -l $1.csv -t "failed $1 $$" $TARGET >"$WORK/$1.out" 2>&1 &
  FAILED_PID=$!
  kill_later $FAILED_PID -9
}
failed_sends trovik-noadmin
finish
