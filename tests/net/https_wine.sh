# trovik.exe under Wine (Schannel, which Wine builds on GnuTLS) against Debian's nginx over TLS
# with keepalive_requests 100, the test CA put into the prefix's Root store. A certificate for
# another name is refused (nothing reaches nginx) and accepted with -k; an expired one and a
# self-signed one (an issuer the store does not know) are refused too. The reason is drawn in the
# window, which this test does not read; the words are the Linux ones. The right one, 10 s at
# the default period, is checked against nginx's log as on Linux (rate, gaps, a connection per
# 100 requests, every request the HEAD inside the session). Whether the later sessions were
# resumed is printed, not checked: Wine's Schannel does not resume them.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/wine.sh"
source "$SOURCE_DIR/tests/lib/http_servers.sh"
source "$SOURCE_DIR/tests/lib/tls_certs.sh"
missing=$(http_server_missing nginx-tls)
[ -z "$missing" ] || skip "$missing is not installed (scripts/install-deps.sh test)"
command -v openssl >/dev/null || skip "openssl is not installed"
start_xvfb
setup_wine
wine "$BUILD_WIN_DIR/trovik.exe" -m >/dev/null 2>&1 &
dismiss_wine_box trovik || fail "first start: no usage box"
wait_status $! 30 >/dev/null
make_test_ca && make_server_cert localhost DNS:localhost && make_server_cert wrong DNS:wrong.example &&
  make_server_cert expired DNS:localhost -1 &&
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost \
    -keyout "$WORK/tls/self.key" -out "$WORK/tls/self.pem" >"$WORK/tls/self.log" 2>&1 &&
  chmod a+r "$WORK/tls/self.key" ||
  { fail "no certificates"; finish; }
python3 "$SOURCE_DIR/tests/lib/wine_root_ca.py" "$WORK/tls/ca.pem" "$WORK/ca.reg" && wine regedit /S "$WORK/ca.reg" ||
  { fail "cannot put the test CA into the prefix"; finish; }

# Runs trovik.exe with the arguments for $1 s after the first request (or after 10 s without one:
# a refused certificate sends nothing).
run_exe() { # seconds args...
  local seconds=$1 i; shift
  wine "$BUILD_WIN_DIR/trovik.exe" "$@" >/dev/null 2>&1 &
  local pid=$!
  kill_later $pid -9
  for i in $(seq 100); do [ -s "$SERVER_LOG" ] && break; sleep 0.1; done
  sleep "$seconds"
  kill -0 $pid 2>/dev/null || fail "trovik.exe $*: ended early"
  kill -9 $pid 2>/dev/null; wait $pid 2>/dev/null
}

start_http_server nginx-tls "$WORK/tls/wrong.pem" "$WORK/tls/wrong.key" || exit 1
run_exe 2 "https://localhost:$SERVER_PORT/probe.txt"
check_eq "another name's certificate refused: nothing sent" 0 "$(wc -l <"$SERVER_LOG")"
run_exe 2 -k "https://localhost:$SERVER_PORT/probe.txt"
n=$(wc -l <"$SERVER_LOG")
[ "$n" -ge 50 ] && pass "another name's certificate with -k: $n answered" || fail "with -k: $n answered"

start_http_server nginx-tls "$WORK/tls/expired.pem" "$WORK/tls/expired.key" || exit 1
expired_port=$SERVER_PORT expired_log=$SERVER_LOG
start_http_server nginx-tls "$WORK/tls/self.pem" "$WORK/tls/self.key" || exit 1
run_exe 2 -h "https://localhost:$expired_port/probe.txt" -h "https://localhost:$SERVER_PORT/probe.txt"
check_eq "an expired certificate refused: nothing sent" 0 "$(wc -l <"$expired_log")"
check_eq "an unknown issuer refused: nothing sent" 0 "$(wc -l <"$SERVER_LOG")"

start_http_server nginx-tls "$WORK/tls/localhost.pem" "$WORK/tls/localhost.key" 100 || exit 1
run_exe 10 "https://localhost:$SERVER_PORT/probe.txt"
python3 "$SOURCE_DIR/tests/net/http_server_log.py" check "trovik.exe, nginx over TLS" \
  0.0199999995529651641845703125 100 "$SERVER_LOG" - || fail "the figures above"
check_eq "every request the HEAD request, inside the session" "$(wc -l <"$SERVER_LOG")" \
  "$(grep -c '"HEAD /probe.txt HTTP/1.1"' "$SERVER_LOG")"
python3 - "$SERVER_LOG" <<'PY'
import sys
firsts, seen = [], set()
for line in open(sys.argv[1]):
    parts = line.split()
    if parts[1] not in seen:
        seen.add(parts[1]); firsts.append(parts[3])
print(f"connections {len(firsts)}, first requests resumed (r) or not (.): {''.join(firsts)}")
PY
finish
