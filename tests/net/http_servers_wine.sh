# trovik.exe under Wine against Debian's apache2 on a loopback port: 31 s at the default period,
# checked against apache2's access log as the Linux prober is (http_servers.sh). Winsock reports
# the server's close as recv 0 or WSAECONNRESET; either way the next connection comes at once.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/wine.sh"
source "$SOURCE_DIR/tests/lib/http_servers.sh"
missing=$(http_server_missing apache2)
[ -z "$missing" ] || skip "$missing is not installed (scripts/install-deps.sh test)"
start_xvfb
setup_wine
# The first start in a fresh prefix is slow; let it happen before anything is timed.
wine "$BUILD_WIN_DIR/trovik.exe" -m >/dev/null 2>&1 &
dismiss_wine_box trovik || fail "first start: no usage box"
wait_status $! 30 >/dev/null

start_http_server apache2 || exit 1
wine "$BUILD_WIN_DIR/trovik.exe" "http://127.0.0.1:$SERVER_PORT/probe.txt" >/dev/null 2>&1 &
pid=$!
kill_later $pid -9
for i in $(seq 600); do [ -s "$SERVER_LOG" ] && break; sleep 0.1; done
[ -s "$SERVER_LOG" ] || { fail "trovik.exe sent no request"; finish; }
sleep 31
kill -0 $pid 2>/dev/null || fail "trovik.exe ended early"
kill -9 $pid 2>/dev/null
python3 "$SOURCE_DIR/tests/net/http_server_log.py" check "trovik.exe, apache2" 0.0199999995529651641845703125 \
  101 "$SERVER_LOG" - || fail "the figures above"
finish
