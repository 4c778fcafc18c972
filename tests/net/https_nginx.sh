# https:// targets against Debian's nginx over TLS, with certificates of a test CA that the test
# makes with openssl and hands over through SSL_CERT_FILE: 10 s at the default period on one
# kept-alive connection per 100 requests (keepalive_requests 100), the sessions resumed on the
# new connections, every request answered inside the session (nginx's log), none lost; a
# certificate for another name refused with its reason and accepted with -k; an expired one and
# one of an issuer the trust store does not know refused with their reasons.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/http_servers.sh"
source "$SOURCE_DIR/tests/lib/tls_certs.sh"
missing=$(http_server_missing nginx-tls)
[ -z "$missing" ] || skip "$missing is not installed (scripts/install-deps.sh test)"
command -v openssl >/dev/null || skip "openssl is not installed"
RUN=$BUILD_DIR/tests/http_prober_run
make_test_ca && make_server_cert localhost DNS:localhost && make_server_cert wrong DNS:wrong.example &&
  make_server_cert expired DNS:localhost -1 ||
  { fail "cannot make the certificates: $(cat "$WORK"/tls/*.log)"; finish; }

start_http_server nginx-tls "$WORK/tls/localhost.pem" "$WORK/tls/localhost.key" 100 || exit 1
good_port=$SERVER_PORT good_log=$SERVER_LOG
SSL_CERT_FILE=$WORK/tls/ca.pem "$RUN" 10 0.02 "https://localhost:$good_port/probe.txt" >"$WORK/good" 2>&1 ||
  fail "the harness ended with status $?"
python3 "$SOURCE_DIR/tests/net/http_server_log.py" check "https, nginx" 0.0199999995529651641845703125 100 \
  "$good_log" "$WORK/good" || fail "https: the figures above"
requests=$(grep -c '"HEAD /probe.txt HTTP/1.1"' "$good_log")
check_eq "every request the HEAD request, inside the session" "$(wc -l <"$good_log")" "$requests"
# The first request of each connection says whether its session was resumed.
python3 - "$good_log" <<'PY' || fail "sessions not resumed"
import sys
firsts, seen = [], set()
for line in open(sys.argv[1]):
    parts = line.split()
    if parts[1] not in seen:
        seen.add(parts[1]); firsts.append(parts[3])
print(f"connections {len(firsts)}, first requests resumed: {''.join(firsts)}")
sys.exit(0 if len(firsts) >= 4 and all(r == "r" for r in firsts[1:]) else 1)
PY
grep -q '"text":""' <(tail -1 "$WORK/good") || fail "status text: $(tail -1 "$WORK/good")"

# Refusals: the status text names the reason, nothing is sent, the prober keeps trying.
start_http_server nginx-tls "$WORK/tls/wrong.pem" "$WORK/tls/wrong.key" || exit 1
wrong_port=$SERVER_PORT wrong_log=$SERVER_LOG
text_of() { sed -n 's/.*"text":"\([^"]*\)".*/\1/p' "$1" | tail -1; }
SSL_CERT_FILE=$WORK/tls/ca.pem "$RUN" 1.5 0.02 "https://localhost:$wrong_port/probe.txt" >"$WORK/wrong" 2>&1
check_eq "another name's certificate: the reason" 'localhost: TLS handshake failed: hostname mismatch\u000a' \
  "$(text_of "$WORK/wrong" | tr 'H' 'h')"
check_eq "another name's certificate: nothing sent" 0 "$(wc -l <"$wrong_log")"
SSL_CERT_FILE=$WORK/tls/ca.pem HTTP_RUN_INSECURE=1 "$RUN" 1.5 0.02 "https://localhost:$wrong_port/probe.txt" \
  >"$WORK/insecure" 2>&1
answered=$(grep -c ' 200 ' "$wrong_log")
[ "$answered" -ge 50 ] && pass "another name's certificate with -k: $answered answered" ||
  fail "another name's certificate with -k: $answered answered"
SSL_CERT_FILE=/dev/null "$RUN" 1.5 0.02 "https://localhost:$good_port/probe.txt" >"$WORK/unknown" 2>&1
check_eq "an unknown issuer: the reason" 'localhost: TLS handshake failed: unable to get local issuer certificate\u000a' \
  "$(text_of "$WORK/unknown")"
start_http_server nginx-tls "$WORK/tls/expired.pem" "$WORK/tls/expired.key" || exit 1
SSL_CERT_FILE=$WORK/tls/ca.pem "$RUN" 1.5 0.02 "https://localhost:$SERVER_PORT/probe.txt" >"$WORK/expired" 2>&1
check_eq "an expired certificate: the reason" 'localhost: TLS handshake failed: certificate has expired\u000a' \
  "$(text_of "$WORK/expired")"
check_eq "an expired certificate: nothing sent" 0 "$(wc -l <"$SERVER_LOG")"
finish
