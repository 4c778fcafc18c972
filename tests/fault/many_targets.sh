# 100 ICMP targets and 20 HTTP targets at once for a minute, in one process of the real probers
# (fault_probe, period 0.02 s), in a network namespace of the test's own. The ICMP targets are
# 127.0.0.1 to 127.0.0.100; nftables drops the echo requests to the last ten, so those stay
# silent. 18 HTTP targets have a path each on one server, which counts the requests per path;
# two point at a port that accepts and never answers. Checked: every host keeps its own replies
# (silent hosts get none, though every listen thread sees the others' replies; each HTTP host's
# replies match its own path's count); the answering hosts are answered; nothing fails to send.
# The CPU used is printed and bounded loosely (a spinning thread would show at once).
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/fault/fault_lib.sh"
need_root "a network namespace and raw ICMP sockets"
for t in ip nft python3; do command -v $t >/dev/null || skip "$t is not installed"; done
SECONDS_RUN=${FAULT_MANY_SECONDS:-60}
NS=trkmany$$x$RANDOM
ip netns add $NS || skip "cannot add a network namespace"
on_exit "ip netns delete $NS"
in_ns() { ip netns exec $NS "$@"; }
in_ns ip link set lo up
in_ns nft -f - <<'NFT'
table inet fault_many {
  counter silent { }
  chain input {
    type filter hook input priority 0; policy accept;
    ip daddr 127.0.0.91-127.0.0.100 icmp type echo-request counter name silent drop
  }
}
NFT
in_ns python3 "$SOURCE_DIR/tests/fault/http_server.py" --port 8080 --silent-port 8081 --counts "$WORK/counts" \
  >"$WORK/http.out" 2>&1 &
server=$!
kill_later $server -9
for i in $(seq 100); do grep -q ready "$WORK/http.out" && break; sleep 0.05; done

targets=()
for i in $(seq 100); do targets+=(127.0.0.$i); done
for i in $(seq 0 17); do targets+=("http://127.0.0.1:8080/h$i"); done
targets+=("http://127.0.0.1:8081/quiet0" "http://127.0.0.1:8081/quiet1")
IN="ip netns exec $NS" start_fault_probe many -p 0.02 -t "$SECONDS_RUN" -r 5 "${targets[@]}"
wait_fault_report many 5.0 30 || { fail "no first report"; finish; }
first=$(fault_report many)
wait_fault_report many "$SECONDS_RUN.0" $((SECONDS_RUN + 30)) || { fail "no last report"; finish; }
last=$(fault_report many)
sleep 1 # the server's counts file is written every 0.5 s
path_count() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get(sys.argv[2], 0))' "$WORK/counts" "$1"; }

t0=$(fault_field "$first" - t) t1=$(fault_field "$last" - t)
cpu=$(awk -v a="$(fault_field "$first" - cpu)" -v b="$(fault_field "$last" - cpu)" -v t0="$t0" -v t1="$t1" \
  'BEGIN { printf "%.1f", 100 * (b - a) / (t1 - t0) }')
echo "CPU with 100 ICMP and 20 HTTP targets: $cpu % of one core; threads $(fault_field "$last" - tasks);" \
  "resident $(fault_field "$last" - rss_kb) KiB; descriptors $(fault_field "$last" - fds)"
# Measured 75 to 148 % over 14 runs on 15 cores beside the other tests;
# a spinning thread adds 100.
timing_bounded && at_most "CPU (% of one core)" "$cpu" 175

bad_icmp="" bad_silent="" bad_http="" failed=0 lowest="" behind=0
# Probes on their way at the last report: one or two at 0.02 s; under a sanitizer a starved
# listen thread may be a second behind (none is lost: that needs 4 s, and is checked exactly).
on_the_way=2
timing_bounded || on_the_way=50
for i in $(seq 0 99); do
  sent=$(fault_field "$last" $i sent) replies=$(fault_field "$last" $i replies) losses=$(fault_field "$last" $i losses)
  [ "$(fault_field "$last" $i failed)" = 0 ] || failed=$((failed + 1))
  if [ $i -lt 90 ]; then
    # All answered except those on their way.
    [ "$replies" -le "$sent" ] && [ "$replies" -ge $((sent - on_the_way)) ] && [ "$losses" -eq 0 ] || bad_icmp="$bad_icmp $i:$sent/$replies/$losses"
    [ $((sent - replies)) -gt $behind ] && behind=$((sent - replies))
    [ -z "$lowest" ] || [ "$sent" -lt "$lowest" ] && lowest=$sent
  else
    # Nothing answered; everything older than 4 s counted lost.
    [ "$replies" -eq 0 ] && [ "$losses" -ge $((sent - 250)) ] && [ "$losses" -le "$sent" ] || bad_silent="$bad_silent $i:$sent/$replies/$losses"
  fi
done
echo "ICMP hosts 1-90: at most $behind probes on their way at the last report"
check_eq "ICMP hosts 1-90: every probe answered, none lost (host:sent/replies/losses)" "" "$bad_icmp"
check_eq "ICMP hosts 91-100, silent: no reply taken from another host, the rest lost" "" "$bad_silent"
check_eq "no send failed" 0 "$failed"
echo "probes of the slowest ICMP host in $SECONDS_RUN s: $lowest"
timing_bounded && at_least "probes of the slowest ICMP host in $SECONDS_RUN s (at 0.02 s)" "$lowest" $((SECONDS_RUN * 50 * 8 / 10))
for i in $(seq 0 17); do
  h=$((100 + i))
  replies=$(fault_field "$last" $h replies) count=$(path_count /h$i)
  # The server's count is read a little later and may hold one or two more.
  [ "$replies" -ge $((SECONDS_RUN * 10)) ] && [ "$count" -ge "$replies" ] && [ "$count" -le $((replies + 60)) ] \
    || bad_http="$bad_http h$i:$replies/$count"
done
check_eq "HTTP hosts: replies of each match the requests to its own path (path:replies/requests)" "" "$bad_http"
check_eq "silent HTTP hosts: no reply" "0 0" "$(fault_field "$last" 118 replies) $(fault_field "$last" 119 replies)"
echo "echo requests dropped for the silent hosts: $(in_ns nft list counter inet fault_many silent | sed -n 's/.*packets \([0-9]*\).*/\1/p')"
finish
