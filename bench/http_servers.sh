#!/usr/bin/env bash
# The HTTP prober against Debian's apache2 and nginx, and over TLS against nginx with
# keepalive_requests 100 (a certificate of a test CA, passed as SSL_CERT_FILE), side by side with
# httping -Q (one kept-alive connection) and plain httping (a connection per request; -l over TLS),
# all at 50 requests/s on loopback.
#
#   bench/http_servers.sh            (as root: the capture on lo; BENCH_SECONDS per run, default 30)
#
# For each run a fresh server (tests/lib/http_servers.sh: its own configuration, a free port),
# its access log and a capture of its port on lo. Figures: requests/s, the longest gap between two
# requests and the gap from a connection's last request to the next one's first (access log);
# connections, how many the server ended first (its FIN before the client's), and how long after
# a connection's first FIN the client's next SYN went out (capture); the median round trip each
# client reports itself (ours: the store's), and its error against the capture: |recorded round trip
# - request to the reply's last segment on lo| per request, median and p99 (bench/accuracy.py;
# plain httping opens a connection per request, which its time includes: "-").
# HTTP_BEFORE=DIR adds the client "trovik-before": the probe_bench of an earlier tree's build
# directory (see bench/run.sh). Figures only: nothing here passes or fails.
set -u
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$SOURCE_DIR/build}
export SOURCE_DIR BUILD_DIR
. "$SOURCE_DIR/tests/lib/common.sh"
. "$SOURCE_DIR/tests/lib/http_servers.sh"
. "$SOURCE_DIR/tests/lib/tls_certs.sh"
SECONDS_PER_RUN=${BENCH_SECONDS:-30}
COUNT=$((SECONDS_PER_RUN * 50))
[ "$(id -u)" -eq 0 ] || { echo "bench/http_servers.sh needs root (capture on lo)"; exit 1; }
for t in httping tcpdump python3 openssl /usr/sbin/apache2 /usr/sbin/nginx; do
  command -v $t >/dev/null 2>&1 || { echo "missing: $t (scripts/install-deps.sh bench)"; exit 1; }
done
cmake --build "$BUILD_DIR" -j"$(nproc)" --target http_prober_run >"$WORK/build.log" 2>&1 ||
  { tail -20 "$WORK/build.log"; exit 1; }
HARNESS=$BUILD_DIR/tests/http_prober_run

make_test_ca && make_server_cert localhost DNS:localhost || { cat "$WORK"/tls/*.log; exit 1; }
export SSL_CERT_FILE=$WORK/tls/ca.pem
field() { sed -E "s/.*(^| )$1=([^ ]*).*/\2/" <<<"$2"; }

echo "HTTP against real servers: $SECONDS_PER_RUN s per run at 50 requests/s; $(httping --version 2>&1 | head -1)"
printf '  %-9s %-13s %10s %11s %11s %11s %13s %13s %15s %15s %10s %10s %10s\n' server client requests/s max_gap_ms \
  connections server_fins fin_syn_ms_med fin_syn_ms_max switch_gap_med switch_gap_max rtt_ms_med err_us_med err_us_p99
for server in apache2 nginx nginx-tls; do
  for client in trovik ${HTTP_BEFORE:+trovik-before} httping-Q httping; do
    if [ $server = nginx-tls ]; then
      start_http_server nginx-tls "$WORK/tls/localhost.pem" "$WORK/tls/localhost.key" 100 >"$WORK/server.out" ||
        { cat "$WORK/server.out"; exit 1; }
      scheme=https host=localhost tls=-l
    else
      start_http_server $server >"$WORK/server.out" || { cat "$WORK/server.out"; exit 1; }
      scheme=http host=127.0.0.1 tls=""
    fi
    capture=$WORK/$server.$client.pcap
    tcpdump -i lo -n -U --time-stamp-precision=nano -w "$capture" "tcp port $SERVER_PORT" 2>"$capture.log" &
    cap=$!
    for i in $(seq 100); do grep -q "listening on" "$capture.log" 2>/dev/null && break; sleep 0.05; done
    url=$scheme://$host:$SERVER_PORT/probe.txt
    target=$host:$SERVER_PORT/probe.txt
    [ $scheme = https ] && target=$url
    case $client in
      trovik) HTTP_RUN_MEDIAN=1 HTTP_RUN_DUMP=1 "$HARNESS" $SECONDS_PER_RUN 0.02 "$target" >"$WORK/out" 2>&1 ;;
      trovik-before) "$HTTP_BEFORE/bench/probe_bench" -p 0.02 -d $SECONDS_PER_RUN -dump "$url" >"$WORK/out" 2>&1 ;;
      httping-Q) httping $tls -Q -c $COUNT -i 0.02 "$url" >"$WORK/out" 2>&1 ;;
      httping) httping $tls -c $COUNT -i 0.02 "$url" >"$WORK/out" 2>&1 ;;
    esac
    sleep 0.3
    kill -INT $cap; wait $cap 2>/dev/null
    kill $SERVER_PID; wait $SERVER_PID 2>/dev/null
    error="-"
    case $client in
      trovik | trovik-before) error=$(python3 "$SOURCE_DIR/bench/accuracy.py" http "$capture" "$WORK/out" "$SERVER_PORT") ;;
      httping-Q) error=$(python3 "$SOURCE_DIR/bench/accuracy.py" httping "$capture" "$WORK/out" "$SERVER_PORT") ;;
    esac
    if [ $client = trovik ]; then
      rtt=$(sed -n 's/.*"median_ms":\[\([^],]*\).*/\1/p' "$WORK/out")
    elif [ $client = trovik-before ]; then
      rtt=$(sed -n 's/^probe cycle=[0-9]* send=\([0-9.]*\) reply=\([0-9.]*\)$/\1 \2/p' "$WORK/out" |
        awk '$2 > $1 { print ($2 - $1) * 1000 }' | sort -g | awk '{ v[NR] = $1 } END { if (NR) printf "%.4f\n", v[int(NR / 2) + 1]; else print "-" }')
    else
      # httping's own figures: the median of its per-request times ("time=0.52 ms").
      rtt=$(grep -oE 'time= *[0-9.]+ ms' "$WORK/out" | sed -E 's/time= *//; s/ ms//' | sort -g |
        awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }')
    fi
    log=$(python3 "$SOURCE_DIR/tests/net/http_server_log.py" figures "$SERVER_LOG")
    fins=$(python3 "$SOURCE_DIR/bench/http_capture.py" "$capture" "$SERVER_PORT")
    printf '  %-9s %-13s %10s %11s %11s %11s %13s %13s %15s %15s %10s %10s %10s\n' $server $client "$(field rate "$log")" \
      "$(field max_gap_ms "$log")" "$(field connections "$log")" "$(field server_first "$fins")" \
      "$(field fin_to_syn_ms_median "$fins")" "$(field fin_to_syn_ms_max "$fins")" \
      "$(field switch_ms_median "$log")" "$(field switch_ms_max "$log")" "$rtt" \
      "$([ "$error" = - ] && echo - || field median_us "$error")" "$([ "$error" = - ] && echo - || field p99_us "$error")"
  done
done
