# The raw-socket prober on loopback, as root: the rate, round trips and pacing at the default
# period; the requests on the wire byte for byte; several targets and a second instance; a
# message too big to send; the refusals (negative period, no raw socket, unresolvable host).
# Each part runs in a namespace of its own, so captures hold only this test's traffic.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/net/icmp_lib.sh"
need_root "raw sockets"
for t in tcpdump nft capsh python3; do command -v $t >/dev/null || skip "$t is not installed"; done

# 1, 3 and 4 run side by side.

# 1. Default period on 127.0.0.1, captured on lo.
new_namespace NS_PLAIN p || exit 1
IN=$NS_PLAIN start_capture plain lo || exit 1
IN=$NS_PLAIN start_probe plain 127.0.0.1

# 3. Three targets (one by name, from /etc/hosts); the third drops our requests as they arrive,
# so any reply it records would be someone else's: a second instance pings it with another
# pattern and gets answers, which pass the third prober's address check.
new_namespace NS_MULTI m || exit 1
OURS=0102030405060708 OTHER=f0e0d0c0b0a09080
ip netns exec $NS_MULTI nft -f - <<EOF2 || exit 1
table ip blocked {
  chain in {
    type filter hook input priority 0; policy accept;
    ip daddr 127.0.0.3 icmp type echo-request @th,96,64 0x$OURS counter drop
  }
}
EOF2
IN=$NS_MULTI start_probe multi -P $OURS localhost 127.0.0.2 127.0.0.3
IN=$NS_MULTI start_probe other -P $OTHER 127.0.0.3

# 3b. Without CAP_SYS_NICE neither the ping nor the listen thread can have SCHED_FIFO: both run at
# normal priority.
new_namespace NS_NICE n || exit 1
ip netns exec $NS_NICE capsh --drop=cap_sys_nice -- -c "exec '$PROBE' 127.0.0.1" \
  >"$WORK/nice.out" 2>"$WORK/nice.err" </dev/null &
PID_nice=$!
kill_later $PID_nice

# 3c. The local address changes while probing (another network, a new lease): the requests
# leave from the new one and its replies must still reach the listen socket. Here the route
# to 127.0.0.0/8 gets another source after 2 s.
new_namespace NS_MOVE s || exit 1
IN=$NS_MOVE start_probe move 127.0.0.2

# 3d. Ten targets at one address, IPv4 and IPv6 side by side: every listen socket takes only its
# own host's replies (by identifier), so each listen thread wakes about once per reply of its
# host, not once per reply of all ten.
new_namespace NS_SAME a || exit 1
ten() { local i; for i in 1 2 3 4 5 6 7 8 9 10; do printf '%s ' "$1"; done; }
# shellcheck disable=SC2046
IN=$NS_SAME start_probe same4 $(ten 127.0.0.1)
# shellcheck disable=SC2046
IN=$NS_SAME start_probe same6 $(ten ::1)

# 4. Extra size 65496 (one past the largest): 65516 bytes of ICMP do not fit an IPv4 datagram;
# 65495, the largest the program takes, goes out and is answered.
new_namespace NS_BIG g || exit 1
IN=$NS_BIG start_probe big -s 65496 127.0.0.1
IN=$NS_BIG start_probe largest -s 65495 127.0.0.1

if wait_report plain 5 30; then
  sent=$(field plain 5 0 sent) replies=$(field plain 5 0 replies)
  echo "127.0.0.1 after 5 s: $(grep '^t=5 ' "$WORK/plain.out")"
  # One probe every 20 ms on a fixed schedule; a loaded machine makes single ones late, not fewer.
  at_least "probes sent in 5 s" "$sent" 235
  at_most "probes sent in 5 s" "$sent" 252
  at_least "replies recorded, all but those in flight" "$replies" $((sent - 2))
  check_eq "no losses" 0 "$(field plain 5 0 losses)"
  check_eq "no failed send" 0 "$(field plain 5 0 failed)"
  at_most "median round trip in ms" "$(field plain 5 0 median_ms)" 1
  # The period is the one asked for: the mean within 1 % of 20 ms.
  at_least "mean period in ms" "$(field plain 5 0 period_ms)" 19.8
  at_most "mean period in ms" "$(field plain 5 0 period_ms)" 20.2
  echo "gaps between sends: shortest $(field plain 5 0 gap_min_ms) ms, median $(field plain 5 0 gap_median_ms) ms"
  # Scheduling class and priority of each thread, and the CPU the ping and listen threads have
  # used: at SCHED_FIFO they must block (in the sleep to the next probe, in poll or recvfrom),
  # never spin.
  pid=$(probe_pid plain)
  ps -L -o tid=,cls=,rtprio=,comm= -p "$pid" >"$WORK/plain.threads"
  cat "$WORK/plain.threads"
  check_eq "the ping and the listen thread at SCHED_FIFO priority 99" "listen FF 99 ping FF 99" \
    "$(awk '$4 == "ping" || $4 == "listen" { print $4, $2, $3 }' "$WORK/plain.threads" | sort | xargs)"
  for tid in $(awk '$2 == "FF" { print $1 }' "$WORK/plain.threads"); do
    ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/task/$tid/stat" 2>/dev/null)
    at_most "SCHED_FIFO thread $tid's CPU in 5 s, in clock ticks (it blocks)" "$ticks" $(($(getconf CLK_TCK) * 5 / 4))
  done
else
  fail "plain run"
fi
stop_probe plain
stop_capture plain
pid=$(probe_pid plain) pattern=$(probe_pattern plain)
python3 "$WIRE_CHECK" "$WORK/plain.pcap" --id "$pid" --pattern "$pattern" --extra 0 >"$WORK/plain.check"
status=$?
cat "$WORK/plain.check"
check_eq "requests on the wire as built (pid $pid)" 0 $status
wired=$(sed -n 's/^requests=\([0-9]*\) replies=\([0-9]*\).*/\1 \2/p' "$WORK/plain.check")
at_least "requests captured" "${wired% *}" 150
at_least "kernel replies captured" "${wired#* }" $((${wired% *} - 2))

# 2. An odd extra size on the wire.
IN=$NS_PLAIN start_capture extra lo || exit 1
IN=$NS_PLAIN start_probe extra -s 37 127.0.0.1
wait_report extra 1 20 || fail "extra run"
stop_probe extra
stop_capture extra
python3 "$WIRE_CHECK" "$WORK/extra.pcap" --id "$(probe_pid extra)" --pattern "$(probe_pattern extra)" --extra 37 >"$WORK/extra.check"
status=$?
cat "$WORK/extra.check"
check_eq "57-byte requests with 37 zero bytes" 0 $status
# Under a sanitizer on loaded cores more replies are still on their way at the report (47 of 51 seen).
sent=$(field extra 1 0 sent) slack=2
timing_bounded || slack=$((sent / 2))
at_least "replies with extra 37" "$(field extra 1 0 replies)" $((sent - slack))

if wait_report multi 6 30 && wait_report other 6 10; then
  grep '^t=6 ' "$WORK/multi.out" "$WORK/other.out"
  for host in 0 1; do
    at_least "target $host records its own replies" "$(field multi 6 $host replies)" $(($(field multi 6 $host sent) - 2))
    check_eq "target $host: no losses" 0 "$(field multi 6 $host losses)"
  done
  check_eq "blocked target: sends succeed" 0 "$(field multi 6 2 failed)"
  check_eq "blocked target: the other instance's and the other targets' replies not recorded" 0 "$(field multi 6 2 replies)"
  at_least "blocked target: its probes older than 4 s lost" "$(field multi 6 2 losses)" 50
  at_least "the second instance is answered by the blocked target" "$(field other 6 0 replies)" $(($(field other 6 0 sent) - 2))
  dropped=$(ip netns exec $NS_MULTI nft list chain ip blocked in | sed -n 's/.*packets \([0-9]*\).*/\1/p')
  at_least "our requests to the blocked target dropped" "$dropped" 150
else
  fail "multi run"
fi
stop_probe multi
stop_probe other

if wait_report move 2 20; then
  ip netns exec $NS_MOVE ip route replace local 127.0.0.0/8 dev lo table local proto kernel scope host src 127.0.0.5
  ip netns exec $NS_MOVE ip route get 127.0.0.2 | grep -q "src 127.0.0.5" || fail "the source did not change"
  if wait_report move 8 20; then
    grep "^t=8 " "$WORK/move.out"
    check_eq "new source address: no losses" 0 "$(field move 8 0 losses)"
    at_least "new source address: replies still recorded" "$(field move 8 0 replies)" $(($(field move 8 0 sent) - 2))
  else
    fail "move run, after the change"
  fi
else
  fail "move run"
fi
stop_probe move

for same in same4 same6; do
  if wait_report $same 5 30; then
    pid=$(probe_pid $same)
    # Voluntary switches: a thread blocked in recvfrom or poll that a datagram wakes.
    wakes=$(ps -L -o tid=,comm= -p "$pid" | awk '$2 == "listen" { print $1 }' |
      while read -r tid; do awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$pid/task/$tid/status"; done | sort -n | xargs)
    # Sent by the next report, which comes after the wake-ups were read.
    t=$(sed -n 's/^t=\([0-9]*\) host=9 .*/\1/p' "$WORK/$same.out" | tail -1)
    wait_report $same $((t + 1)) 10
    sent=$(field $same $((t + 1)) 9 sent)
    echo "$same: ten targets at one address; wake-ups per listen thread: $wakes; host 9 sent $sent since start"
    check_eq "$same: ten listen threads" 10 "$(echo $wakes | wc -w)"
    # Unfiltered, every thread would wake for all ten hosts' replies: some 10 x sent.
    at_most "$same: wake-ups of the busiest listen thread" "${wakes##* }" $((2 * sent + 50))
    for host in 0 9; do
      at_least "$same: host $host records its replies" "$(field $same 5 $host replies)" $(($(field $same 5 $host sent) - 2))
    done
  else
    fail "$same run"
  fi
  stop_probe $same
done

if wait_report nice 3 20; then
  ps -L -o tid=,cls=,rtprio= -p "$PID_nice" >"$WORK/nice.threads"
  check_eq "no CAP_SYS_NICE: every thread at normal priority" 0 "$(grep -c ' FF ' "$WORK/nice.threads")"
  at_least "no CAP_SYS_NICE: replies recorded" "$(field nice 3 0 replies)" $(($(field nice 3 0 sent) - 2))
else
  fail "nice run"
fi
stop_probe nice

if wait_report big 6 30; then
  grep '^t=6 ' "$WORK/big.out"
  check_eq "too big: failed" 1 "$(field big 6 0 failed)"
  check_eq "too big: nothing answered" 0 "$(field big 6 0 replies)"
  # Probes that could not be sent count lost like unanswered ones: all but the newest 4 s.
  sent=$(field big 6 0 sent) losses=$(field big 6 0 losses)
  at_least "too big: every probe older than 4 s counted lost" "$losses" $((sent / 3 - 20))
  at_most "too big: no probe younger than 4 s counted lost" "$losses" $((sent / 3 + 20))
  at_least "too big: the ping thread carried on" "$sent" 150
  check_eq "too big: status text" 'Ping send failed:\nMessage too long (90)\n' "$(last_error big)"
else
  fail "big run"
fi
stop_probe big
if wait_report largest 3 30; then
  grep '^t=3 ' "$WORK/largest.out"
  check_eq "largest extra size: no failed send" 0 "$(field largest 3 0 failed)"
  at_least "largest extra size: answered" "$(field largest 3 0 replies)" $(($(field largest 3 0 sent) - 3))
  check_eq "largest extra size: no status text" "" "$(last_error largest)"
else
  fail "largest run"
fi
stop_probe largest

# 5. A negative period: one request, then the fatal text and status -1.
IN=$NS_PLAIN start_capture negative lo || exit 1
run_to_end negative 10 ip netns exec $NS_PLAIN "$PROBE" -p -1 -P $OURS 127.0.0.1
stop_capture negative
check_eq "negative period: status" 255 "$(cat "$WORK/negative.status")"
check_eq "negative period: text" "Fault on ping." "$(cat "$WORK/negative.err")"
python3 "$WIRE_CHECK" "$WORK/negative.pcap" --pattern $OURS >"$WORK/negative.check"
check_eq "negative period: one request, sequence 1 cycle 0" "0 1" "$? $(sed -n 's/^requests=\([0-9]*\).*/\1/p' "$WORK/negative.check")"

# 6. Refusals before any probe.
RAW_REFUSAL="Error: Could not create raw socket
Give the program the right to open raw sockets (as root): setcap cap_net_raw+ep $(readlink -f "$PROBE")
or run trovik-noadmin instead, which needs no special rights."
refused() { # name expected-text expected-status command...
  local name=$1 text=$2 want=$3; shift 3
  run_to_end refused 10 "$@"
  check_eq "$name: status" "$want" "$(cat "$WORK/refused.status")"
  check_eq "$name: text" "$text" "$(cat "$WORK/refused.err")"
}
refused "no CAP_NET_RAW" "$RAW_REFUSAL" 254 \
  capsh --drop=cap_net_raw -- -c "exec '$PROBE' 127.0.0.1"
# Room for the send socket (fd 3) and nothing more: the listen socket fails and says so,
# where an unchecked one would leave the prober running blind.
refused "listen socket refused" "$RAW_REFUSAL" 254 \
  python3 -c 'import os, resource, sys
os.closerange(3, 65536)
resource.setrlimit(resource.RLIMIT_NOFILE, (4, 4))
os.execv(sys.argv[1], sys.argv[1:])' "$PROBE" 127.0.0.1
# A label over 63 characters: refused by the resolver itself, no name server asked.
unknown=a-label-longer-than-sixty-three-characters-never-leaves-the-machine.invalid
run_to_end unknown 20 "$PROBE" $unknown
check_eq "unknown name: status" 255 "$(cat "$WORK/unknown.status")"
grep -qx "Error: cannot resolve hostname $unknown: .\+" "$WORK/unknown.err" \
  && pass "unknown name: text ($(cat "$WORK/unknown.err"))" || fail "unknown name: text [$(cat "$WORK/unknown.err")]"
finish
