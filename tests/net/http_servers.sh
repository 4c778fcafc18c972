# The HTTP prober (http_prober_run) against a real server from Debian's packages, started here on
# a loopback port: 31 s at the default period, checked against the server's own access log.
#   http_servers.sh apache2|nginx|python
# apache2 ends each kept-alive connection after 101 requests (the first and MaxKeepAliveRequests
# 100 more), nginx after 1000 (keepalive_requests), python3 -m http.server answers HTTP/1.0 and closes after each.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/http_servers.sh"
server=$1
missing=$(http_server_missing "$server")
[ -z "$missing" ] || skip "$missing is not installed (scripts/install-deps.sh test)"
case $server in apache2) limit=101 ;; nginx) limit=1000 ;; python) limit=1 ;; esac
start_http_server "$server" || exit 1
"$BUILD_DIR/tests/http_prober_run" 31 0.02 "127.0.0.1:$SERVER_PORT/probe.txt" >"$WORK/samples" 2>"$WORK/stderr" ||
  fail "the harness ended with status $?: $(cat "$WORK/stderr")"
python3 "$SOURCE_DIR/tests/net/http_server_log.py" check "$server" 0.0199999995529651641845703125 \
  $limit "$SERVER_LOG" "$WORK/samples" || fail "$server: the figures above"
grep -q '"text":""' <(tail -1 "$WORK/samples") || fail "status text at the end: $(tail -1 "$WORK/samples")"
finish
