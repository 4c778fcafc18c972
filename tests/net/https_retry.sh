# A failed TLS handshake is retried as a refused connection is, each new attempt by the watchdog's
# next worker, and probing recovers once a handshake succeeds; for the Linux prober ("linux", the
# real prober in its harness) or trovik.exe under Wine ("wine", Schannel). Two targets, each
# through a relay of our own in front of Debian's nginx over TLS that logs every connection:
#   - "cert": nginx shows a certificate for another name; after two refused handshakes the right
#     one is put in its place and nginx reloaded;
#   - "broken": the relay breaks the first two handshakes (reads the ClientHello and closes).
# Checked: the attempts are paced (printed; never faster than one a second), the reason in the
# status text (Linux), and the requests after the recovery, all on one kept-alive connection.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/http_servers.sh"
source "$SOURCE_DIR/tests/lib/tls_certs.sh"
source "$SOURCE_DIR/tests/record/record_lib.sh"
PLATFORM=${1:?linux or wine}
missing=$(http_server_missing nginx-tls)
[ -z "$missing" ] || skip "$missing is not installed (scripts/install-deps.sh test)"
command -v openssl >/dev/null || skip "openssl is not installed"
if [ "$PLATFORM" = wine ]; then
  source "$SOURCE_DIR/tests/lib/wine.sh"
  start_xvfb
  setup_wine
  wine "$BUILD_WIN_DIR/trovik.exe" -m >/dev/null 2>&1 &
  dismiss_wine_box trovik || fail "first start: no usage box"
  wait_status $! 30 >/dev/null
fi
make_test_ca && make_server_cert localhost DNS:localhost && make_server_cert wrong DNS:wrong.example ||
  { fail "cannot make the certificates: $(cat "$WORK"/tls/*.log)"; finish; }
if [ "$PLATFORM" = wine ]; then
  python3 "$SOURCE_DIR/tests/lib/wine_root_ca.py" "$WORK/tls/ca.pem" "$WORK/ca.reg" && wine regedit /S "$WORK/ca.reg" ||
    { fail "cannot put the test CA into the prefix"; finish; }
fi
SECONDS_RUN=14
cp "$WORK/tls/wrong.pem" "$WORK/tls/live.pem" && cp "$WORK/tls/wrong.key" "$WORK/tls/live.key"
start_http_server nginx-tls "$WORK/tls/live.pem" "$WORK/tls/live.key" || exit 1
cert_nginx=$SERVER_PID cert_port=$SERVER_PORT cert_log=$SERVER_LOG
start_http_server nginx-tls "$WORK/tls/localhost.pem" "$WORK/tls/localhost.key" || exit 1
broken_port=$SERVER_PORT broken_log=$SERVER_LOG
relay() { # name upstream break
  eval "$1_relay=\$(free_port)"
  python3 "$SOURCE_DIR/tests/net/tls_breaker.py" "$(eval echo \$$1_relay)" "$2" "$3" "$WORK/$1.relay" \
    $((SECONDS_RUN + 20)) 2>"$WORK/$1.relay.err" &
  kill_later $!
}
relay cert "$cert_port" 0
relay broken "$broken_port" 2
wait_for 'grep -q ready "$WORK/cert.relay" 2>/dev/null && grep -q ready "$WORK/broken.relay" 2>/dev/null' 10 ||
  { fail "no relays: $(cat "$WORK"/*.relay.err)"; finish; }
cert_target=https://localhost:$cert_relay/probe.txt broken_target=https://localhost:$broken_relay/probe.txt

if [ "$PLATFORM" = wine ]; then
  wine "$BUILD_WIN_DIR/trovik.exe" -h "$cert_target" -h "$broken_target" >"$WORK/exe.out" 2>&1 &
  pids=$!
else
  RUN=$BUILD_DIR/tests/http_prober_run
  SSL_CERT_FILE=$WORK/tls/ca.pem "$RUN" $SECONDS_RUN 0.02 "$cert_target" >"$WORK/cert.out" 2>&1 &
  pids=$!
  SSL_CERT_FILE=$WORK/tls/ca.pem "$RUN" $SECONDS_RUN 0.02 "$broken_target" >"$WORK/broken.out" 2>&1 &
  pids="$pids $!"
fi
for p in $pids; do kill_later $p -9; done
attempts() { grep -c "$2" "$WORK/$1.relay" 2>/dev/null || true; }
wait_for '[ "$(attempts cert relayed)" -ge 2 ]' 30 || fail "cert: fewer than two attempts"
cp "$WORK/tls/localhost.pem" "$WORK/tls/live.pem" && cp "$WORK/tls/localhost.key" "$WORK/tls/live.key"
kill -HUP "$cert_nginx"
swapped=$(date +%s.%N)
if [ "$PLATFORM" = wine ]; then
  sleep $((SECONDS_RUN - 4))
  kill -0 $pids 2>/dev/null || fail "trovik.exe ended early: $(cat "$WORK/exe.out")"
  kill -9 $pids 2>/dev/null
fi
for p in $pids; do wait $p 2>/dev/null; done

# The attempts, their gaps and when the first request came; each target's requests on one connection.
for name in cert broken; do
  eval "log=\$${name}_log"
  python3 - "$WORK/$name.relay" "$log" "$swapped" "$name" <<'PY'
import sys
relay, log, swapped, name = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
times = [float(l.split()[0]) for l in open(relay) if l[0].isdigit()]
requests = [l.split() for l in open(log)]
gaps = [b - a for a, b in zip(times, times[1:])]
first = float(requests[0][0]) if requests else None
since = swapped if name == "cert" else times[0]
print("%s: %d connections, gaps %s s; first request %s s after %s; %d requests answered on %d connection(s)" % (
    name, len(times), " ".join("%.2f" % g for g in gaps), "%.2f" % (first - since) if first else "-",
    "the certificate's swap" if name == "cert" else "the first attempt",
    sum(r[2] == "200" for r in requests), len({r[1] for r in requests})))
problems = []
if any(g < 1.0 for g in gaps):
    problems.append("an attempt less than a second after the one before")
if len(times) < 3:
    problems.append("fewer than three attempts")
if sum(r[2] == "200" for r in requests) < 100:
    problems.append("fewer than 100 requests answered after the recovery")
if len({r[1] for r in requests}) != 1:
    problems.append("the requests not on one connection")
for p in problems:
    print("mismatch: %s: %s" % (name, p))
sys.exit(1 if problems else 0)
PY
  check_eq "$name: refused handshakes retried, then probing on one connection" 0 $?
done
if [ "$PLATFORM" = linux ]; then
  texts() { sed -n 's/.*"text":"\([^"]*\)".*/\1/p' "$1" | uniq; }
  texts "$WORK/cert.out" | grep -qx 'localhost: TLS handshake failed: [Hh]ostname mismatch\\u000a' &&
    pass "cert: the reason while refused" || fail "cert: texts $(texts "$WORK/cert.out" | tr '\n' '|')"
  reason=$(texts "$WORK/broken.out" | grep -m1 'TLS handshake failed')
  [ -n "$reason" ] && pass "broken: the reason while broken ($reason)" || fail "broken: texts $(texts "$WORK/broken.out" | tr '\n' '|')"
  for name in cert broken; do
    check_eq "$name: the status text empty once probing" '' "$(texts "$WORK/$name.out" | tail -1)"
  done
fi
finish
