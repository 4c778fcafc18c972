# A target that goes silent and comes back: through the namespace test bed (5 ms each way), every
# echo reply is dropped for 6 s by an nftables rule in the prober's namespace, then the rule is
# removed. The real raw-socket prober (fault_probe) and the real program's window run side by
# side. Checked: the losses counted equal the replies the rule dropped for that process, exactly;
# sending goes on at the same rate throughout (no drift) and the round trips after are those of
# before; the newest probes are answered again; the window's graph turns red during the silence
# and white again after it.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/testbed.sh"
source "$SOURCE_DIR/tests/fault/fault_lib.sh"
need_root "namespaces and raw ICMP sockets"
missing=$(testbed_missing)
[ -z "$missing" ] || skip "the test bed needs: $missing"
for t in xdotool xwd convert python3; do command -v $t >/dev/null || skip "$t is not installed"; done
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
testbed_up 5 || { fail "test bed"; finish; }
target=$TB_ADDR_B

IN="ip netns exec $TB_A" start_fault_probe probe -p 0.02 -r 1 $target
# Under a sanitizer, beside the other tests on 2 cores, the window's longest round trip has
# reached a second, and the automatic scale then draws the 10 ms bars below one row: there the
# scale is fixed, so that every answered and every unanswered bar reaches the band's foot.
scale=()
timing_bounded || scale=(-y 1000)
ip netns exec "$TB_A" "$BUILD_DIR/trovik" -p 0.02 "${scale[@]}" -t silent $target >"$WORK/window.out" 2>&1 </dev/null &
window_pid=$!
kill_later $window_pid
wid=$(wait_window '^silent$' 20) || { fail "no window"; finish; }
# The raw prober's identifier is its process id, low byte first on the wire.
icmp_id() { printf '0x%02x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); }
probe_pid=$PID_probe

wait_fault_report probe 5.0 20 || { fail "no report before the silence"; finish; }
before=$(fault_report probe)
tb_a nft -f - <<NFT
table inet fault_silent {
  counter probe { }
  counter window { }
  chain input {
    type filter hook input priority 0; policy accept;
    icmp type echo-reply icmp id $(icmp_id $probe_pid) counter name probe drop
    icmp type echo-reply icmp id $(icmp_id $window_pid) counter name window drop
    icmp type echo-reply drop
  }
}
NFT
# Replies already past the rule when it came are in by the second report after it.
t=$(fault_field "$(fault_report probe)" - t)
wait_fault_report probe "$((${t%.*} + 2)).0" 10
quiet0=$(fault_report probe)
sleep 4
quiet=$(fault_report probe)
# The named counters outlive the rules.
dropped() { tb_a nft list counter inet fault_silent $1 2>/dev/null | sed -n 's/.*packets \([0-9]*\).*/\1/p'; }
# 5 s of silence: the newest columns, as many as the window's replies the rule has dropped (up to
# 200; fewer where a starved window sent fewer), are waiting or lost, none answered. A window slow
# to draw (a sanitizer build beside other tests) shows it a frame or more later: looked at until it
# does, for up to 10 s more of the silence.
for i in $(seq 20); do
  silent=$(dropped window)
  columns=$((${silent:-0} - 5 < 200 ? ${silent:-0} - 5 : 200))
  band=$(band_columns "$wid" 0 $columns -1)
  white=$(sed 's/white=\([0-9-]*\).*/\1/' <<<"$band") red=$(sed 's/.* red=\([0-9-]*\).*/\1/' <<<"$band")
  [ "$white" = 0 ] && [ "$red" -ge $((columns - 10)) ] && break
  sleep 0.5
done
at_least "window: its replies dropped so far" "${silent:-0}" 50
check_eq "window: no white bar in the newest $columns columns while silent" 0 "$white"
at_least "window: red bars in the newest $columns columns while silent" "$red" $((columns - 10))
sleep 1
# Replies pass again.
silent=$(dropped window)
tb_a nft flush chain inet fault_silent input
# 3 s back: the newest ~150 columns answered, the silence (its ~350 probes, or as many as the
# window sent) in red right of them to the window's edge. How far the answered run reaches depends
# on how long the shot took, and on the window's rate: looked at until 120 columns are answered.
sleep 3
for i in $(seq 20); do
  band=$(band_columns "$wid" 0 320 -1)
  run=$(sed 's/.*run=\([0-9-]*\).*/\1/' <<<"$band")
  [ "$run" -ge 120 ] && break
  sleep 0.5
done
echo "band after the silence: $band"
red_want=$((320 - run - 3 < silent - 10 ? 320 - run - 3 : silent - 10))
at_least "window: the newest columns answered after the silence" "$run" 120
at_least "window: the silence still red right of them" "$(sed 's/.*red_after=\([0-9-]*\).*/\1/' <<<"$band")" $red_want
# Every probe of the silence is older than 4 s by then and swept into the loss count.
sleep 4
last=$(fault_field "$(fault_report probe)" - t)
wait_fault_report probe "$((${last%.*} + 1)).0" 10
after=$(fault_report probe)
kill -0 $window_pid 2>/dev/null && pass "window: the program still runs" || fail "window: the program ended"

n_probe=$(dropped probe)
echo "replies dropped for the probe during the silence: $n_probe"
timing_bounded && at_least "replies dropped for the probe during the silence" "$n_probe" 250
losses=$(( $(fault_field "$after" 0 losses) - $(fault_field "$before" 0 losses) ))
check_eq "losses counted = replies dropped" "$n_probe" "$losses"
check_eq "no reply recorded while silent" "$(fault_field "$quiet0" 0 replies)" "$(fault_field "$quiet" 0 replies)"
check_eq "no send failed" 0 "$(fault_field "$after" 0 failed)"
# No drift: sends go on at the rate of before, through the silence and after it.
t0=$(fault_field "$before" - t) t1=$(fault_field "$after" - t)
rate_before=$(awk -v s="$(fault_field "$before" 0 sent)" -v t="$t0" 'BEGIN { printf "%.1f", s / t }')
rate_after=$(awk -v a="$(fault_field "$after" 0 sent)" -v b="$(fault_field "$before" 0 sent)" -v t0="$t0" -v t1="$t1" \
  'BEGIN { printf "%.1f", (a - b) / (t1 - t0) }')
echo "sends per second: $rate_before before, $rate_after from then to the end"
if timing_bounded; then # under a sanitizer, beside the other tests, the sender is starved at times
  at_least "send rate kept (per second, at least 90 % of before)" "$rate_after" "$(awk -v r="$rate_before" 'BEGIN { print r * 0.9 }')"
  at_most "send rate kept (per second, at most 110 % of before)" "$rate_after" "$(awk -v r="$rate_before" 'BEGIN { print r * 1.1 }')"
fi
# The test bed's wire is a process of its own: starved beside sanitized tests it held replies for
# up to a second (round trips of 275 ms, half the newest 100 on their way). Looked at for up to
# 10 s more until they are in.
answered=$(fault_field "$after" 0 newest_answered) newest=$after
for i in $(seq 10); do
  [ "${answered:-0}" -ge 98 ] && break
  t=$(fault_field "$newest" - t)
  wait_fault_report probe "$((${t%.*} + 1)).0" 10 >/dev/null
  newest=$(fault_report probe)
  answered=$(fault_field "$newest" 0 newest_answered)
done
at_least "the newest 100 probes answered again (the newest may be on its way)" "$answered" 98
m0=$(fault_field "$before" 0 newest_median_ms) m1=$(fault_field "$newest" 0 newest_median_ms)
echo "median round trip of the newest 100: $m0 ms before, $m1 ms after"
timing_bounded &&
  at_most "round trip after within 5 ms of before" "$(awk -v a="$m1" -v b="$m0" 'BEGIN { d = a - b; print d < 0 ? -d : d }')" 5
echo "the window's own replies dropped: $(dropped window)"
finish
