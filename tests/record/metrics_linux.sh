# The metrics endpoint of the real trovik, scraped by a real Prometheus server that the test starts
# on loopback; scrapers that send nothing, 1 MiB of garbage or a byte at a time change nothing
# for probing; the refusals of --metrics.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/net/icmp_lib.sh"
source "$SOURCE_DIR/tests/record/record_lib.sh"
need_root "raw ICMP sockets and namespaces"
for t in Xvfb xdotool prometheus curl python3 nft; do command -v $t >/dev/null || skip "$t is not installed"; done
PROGRAM=$BUILD_DIR/trovik
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
new_namespace LO met || exit 1
in_lo() { ip netns exec $LO "$@"; }
# Replies from 127.0.0.9 never arrive.
in_lo nft -f - <<'NFT' || { fail "nftables rule"; finish; }
table inet silent {
  chain input {
    type filter hook input priority 0; policy accept;
    ip saddr 127.0.0.9 icmp type echo-reply drop
  }
}
NFT
mkdir -p "$WORK/www" "$WORK/run" "$WORK/prom"
cd "$WORK/run"
HP=18080 MP=19464 PP=19090 # ports of the namespace's own loopback
(cd "$WORK/www" && exec ip netns exec $LO python3 -m http.server --bind 127.0.0.1 $HP) >"$WORK/www.log" 2>&1 &
kill_later $!
# A path with a quote and a backslash: the label value must come out of Prometheus as written.
http_target="http://127.0.0.1:$HP/a\"b\\c"
scrape() { in_lo curl -s --max-time 10 "http://127.0.0.1:$MP/metrics"; }

in_lo "$PROGRAM" --metrics $MP -l "$WORK/m.csv" -t "metrics $$" -h 127.0.0.1 -h 127.0.0.9 -h "$http_target" \
  >"$WORK/m.out" 2>"$WORK/m.err" </dev/null &
pid=$!
kill_later $pid -9
wid=$(wait_window "^metrics $$\$" 20) || { fail "no window: $(cat "$WORK/m.err")"; finish; }
wait_for 'scrape | grep -q "^trovik_replies_total"' 10 || fail "no metrics served"
check_eq "on loopback only by default" "127.0.0.1:$MP" "$(in_lo ss -Hltn "sport = :$MP" | awk '{ print $4 }')"
scrape >"$WORK/direct.txt"
check_eq "content type" "text/plain; version=0.0.4; charset=utf-8" \
  "$(in_lo curl -s -o /dev/null -w '%{content_type}' "http://127.0.0.1:$MP/metrics")"
check_eq "another path: 404" 404 "$(in_lo curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$MP/")"
check_eq "another method: 405" 405 "$(in_lo curl -s -o /dev/null -w '%{http_code}' -X POST "http://127.0.0.1:$MP/metrics")"

# 1. A real Prometheus, scraping every second.
cat >"$WORK/prom.yml" <<YML
global:
  scrape_interval: 1s
  scrape_timeout: 1s
scrape_configs:
  - job_name: trovik
    static_configs:
      - targets: ["127.0.0.1:$MP"]
YML
in_lo prometheus --config.file="$WORK/prom.yml" --storage.tsdb.path="$WORK/prom" \
  --web.listen-address=127.0.0.1:$PP --log.level=warn >"$WORK/prom.log" 2>&1 &
kill_later $!
wait_for 'in_lo curl -sf "http://127.0.0.1:$PP/-/ready" >/dev/null' 30 || { fail "Prometheus not ready"; cat "$WORK/prom.log"; }
# Until it holds the losses of 127.0.0.9 (counted 4 s after each send) and a few scrapes of all.
wait_for 'in_lo curl -s "http://127.0.0.1:$PP/api/v1/query" --data-urlencode "query=trovik_lost_total{target=\"127.0.0.9\"} > 10" | grep -q "\"value\""' 30 \
  || fail "Prometheus never saw the losses"
sleep 3
in_lo python3 "$SOURCE_DIR/tests/record/prom_check.py" $PP "$http_target"
check_eq "Prometheus's series and values" 0 $?

# 2. Hostile scrapers, while the log counts the probes: the probing rate before and during.
rate() { # seconds: probe lines the log gained over that long
  local a b; a=$(wc -l <"$WORK/m.csv"); sleep "$1"; b=$(wc -l <"$WORK/m.csv"); echo $((b - a))
}
before=$(rate 3)
garbage=$(in_lo python3 "$SOURCE_DIR/tests/record/hostile_scraper.py" $MP garbage 1048576)
echo "$garbage"
case $garbage in *"answer=HTTP/1.1 431 "*) pass "1 MiB of garbage: refused with 431" ;; *) fail "garbage: $garbage" ;; esac
in_lo python3 "$SOURCE_DIR/tests/record/hostile_scraper.py" $MP idle 20 7 >"$WORK/idle.out" &
idle=$!
in_lo python3 "$SOURCE_DIR/tests/record/hostile_scraper.py" $MP slow 20 >"$WORK/slow.out" &
slow=$!
sleep 1
during=$(rate 3)
key "$wid" s
wait_for 'ls "$WORK/run"/trovik-*.png >/dev/null 2>&1' 5 && pass "frames go on under the flood (picture saved)" \
  || fail "no picture under the flood"
wait $idle $slow
cat "$WORK/idle.out" "$WORK/slow.out"
echo "log lines in 3 s (3 targets at 50/s): before $before, under the scrapers $during"
if timing_bounded; then at_least "probing keeps its rate under the scrapers" "$during" $((before * 8 / 10)); fi
closed=$(sed -n 's/.*closed_by_server=\([0-9]*\).*/\1/p' "$WORK/idle.out")
at_least "idle connections ended by the server" "${closed:-0}" 8
# It waits its turn behind the idle ones, then has 2 s to send its request.
case $(cat "$WORK/slow.out") in *"answer=closed"* | *"answer=error"*) pass "a byte every 0.5 s: dropped at the deadline" ;;
  *) fail "slow scraper: $(cat "$WORK/slow.out")" ;; esac
after=$(sed -n 's/.*after=\([0-9.]*\)s.*/\1/p' "$WORK/slow.out")
echo "slow scraper dropped after ${after} s"
scrape | grep -q '^trovik_replies_total{target="127.0.0.1",kind="icmp"} [1-9]' && pass "scrapes answered again" \
  || fail "no scrape after the flood"
key "$wid" q
wait_status $pid 10 >/dev/null
check_eq "q ends with 0" 0 "$WAIT_STATUS"

# 3. What --metrics refuses, before the window opens.
refused() { # label expected-text args...
  local label=$1 want=$2; shift 2
  in_lo env DISPLAY= "$PROGRAM" "$@" 127.0.0.1 >/dev/null 2>"$WORK/refused.err" </dev/null
  local status=$?
  check_eq "$label: status" 255 $status
  check_eq "$label: text" "$want" "$(head -1 "$WORK/refused.err")"
}
refused "not an address" 'Error: --metrics needs PORT, ADDRESS:PORT or [ADDRESS]:PORT, not "9x"' --metrics 9x
in_lo python3 -c 'import socket,time; s=socket.socket(); s.bind(("127.0.0.1", 19465)); s.listen(); time.sleep(30)' &
holder=$!
kill_later $holder
wait_for 'in_lo ss -Hltn "sport = :19465" | grep -q 19465' 5
refused "port in use" 'Error: cannot serve metrics on 127.0.0.1:19465: Address already in use' --metrics 127.0.0.1:19465
refused "not an address of this machine" 'Error: cannot serve metrics on 10.9.9.9:9464: Cannot assign requested address' \
  --metrics 10.9.9.9:9464
finish
