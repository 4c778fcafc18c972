#!/usr/bin/env bash
# The HTTP prober against Debian's apache2 and nginx, side by side with httping -Q (one kept-alive
# connection) and plain httping (a connection per request), all at 50 requests/s on loopback.
#
#   bench/http_servers.sh            (as root: the capture on lo; BENCH_SECONDS per run, default 30)
#
# For each run a fresh server (tests/lib/http_servers.sh: its own configuration, a free port),
# its access log and a capture of its port on lo. Figures: requests/s, the longest gap between two
# requests and the gap from a connection's last request to the next one's first (access log);
# connections, how many the server ended first (its FIN before the client's), and how long after
# a connection's first FIN the client's next SYN went out (capture). Figures only: nothing here
# passes or fails.
set -u
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$SOURCE_DIR/build}
export SOURCE_DIR BUILD_DIR
. "$SOURCE_DIR/tests/lib/common.sh"
. "$SOURCE_DIR/tests/lib/http_servers.sh"
SECONDS_PER_RUN=${BENCH_SECONDS:-30}
COUNT=$((SECONDS_PER_RUN * 50))
[ "$(id -u)" -eq 0 ] || { echo "bench/http_servers.sh needs root (capture on lo)"; exit 1; }
for t in httping tcpdump python3 /usr/sbin/apache2 /usr/sbin/nginx; do
  command -v $t >/dev/null 2>&1 || { echo "missing: $t (scripts/install-deps.sh bench)"; exit 1; }
done
cmake --build "$BUILD_DIR" -j"$(nproc)" --target http_prober_run >"$WORK/build.log" 2>&1 ||
  { tail -20 "$WORK/build.log"; exit 1; }
HARNESS=$BUILD_DIR/tests/http_prober_run

echo "HTTP against real servers: $SECONDS_PER_RUN s per run at 50 requests/s; $(httping --version 2>&1 | head -1)"
printf '  %-8s %-10s %10s %11s %11s %11s %13s %13s %15s %15s\n' server client requests/s max_gap_ms connections \
  server_fins fin_syn_ms_med fin_syn_ms_max switch_gap_med switch_gap_max
for server in apache2 nginx; do
  for client in trovik httping-Q httping; do
    start_http_server $server >"$WORK/server.out" || { cat "$WORK/server.out"; exit 1; }
    capture=$WORK/$server.$client.pcap
    tcpdump -i lo -n -U -w "$capture" "tcp port $SERVER_PORT" 2>"$capture.log" &
    cap=$!
    for i in $(seq 100); do grep -q "listening on" "$capture.log" 2>/dev/null && break; sleep 0.05; done
    url=http://127.0.0.1:$SERVER_PORT/probe.txt
    case $client in
      trovik) "$HARNESS" $SECONDS_PER_RUN 0.02 "127.0.0.1:$SERVER_PORT/probe.txt" >"$WORK/out" 2>&1 ;;
      httping-Q) httping -Q -c $COUNT -i 0.02 "$url" >"$WORK/out" 2>&1 ;;
      httping) httping -c $COUNT -i 0.02 "$url" >"$WORK/out" 2>&1 ;;
    esac
    sleep 0.3
    kill -INT $cap; wait $cap 2>/dev/null
    kill $SERVER_PID; wait $SERVER_PID 2>/dev/null
    log=$(python3 "$SOURCE_DIR/tests/net/http_server_log.py" figures "$SERVER_LOG")
    fins=$(python3 "$SOURCE_DIR/bench/http_capture.py" "$capture" "$SERVER_PORT")
    field() { sed -E "s/.*(^| )$1=([^ ]*).*/\2/" <<<"$2"; }
    printf '  %-8s %-10s %10s %11s %11s %11s %13s %13s %15s %15s\n' $server $client "$(field rate "$log")" \
      "$(field max_gap_ms "$log")" "$(field connections "$log")" "$(field server_first "$fins")" \
      "$(field fin_to_syn_ms_median "$fins")" "$(field fin_to_syn_ms_max "$fins")" \
      "$(field switch_ms_median "$log")" "$(field switch_ms_max "$log")"
  done
done
