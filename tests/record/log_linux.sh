# The probe log of the real trovik under Xvfb: against a capture across the namespace test bed
# with every fifth reply dropped; on a full disk; on a FIFO nobody reads; on standard output;
# written out at q, at the window's close, at r and at a signal to end.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/testbed.sh"
source "$SOURCE_DIR/tests/net/icmp_lib.sh"
source "$SOURCE_DIR/tests/record/record_lib.sh"
need_root "raw ICMP sockets, namespaces and a tmpfs"
missing=$(testbed_missing)
[ -z "$missing" ] || skip "test bed lacks: $missing"
for t in Xvfb xdotool tcpdump python3 curl; do command -v $t >/dev/null || skip "$t is not installed"; done
PROGRAM=$BUILD_DIR/trovik
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
mkdir -p "$WORK/run"
cd "$WORK/run"

# 1. Across the test bed (2 ms each way), every fifth reply dropped for 3 s.
testbed_up 2 || exit 1
testbed_loss every5
IN=$TB_A start_capture wire va || exit 1
title="log bed $$"
ip netns exec "$TB_A" "$PROGRAM" -l "$WORK/bed.csv" -y 10 -t "$title" $TB_ADDR_B >"$WORK/bed.out" 2>"$WORK/bed.err" </dev/null &
pid=$!
kill_later $pid -9
if wid=$(wait_window "^$title\$" 20); then
  wait_for '[ "$(lines_of "$WORK/bed.csv" ",ok,")" -ge 150 ]' 30 || fail "test bed: fewer than 150 replies logged"
  testbed_loss off
  dropped=$(testbed_counter)
  # Lost probes are settled once 4 s (and the sweep's margin) have passed.
  wait_for '[ "$(lines_of "$WORK/bed.csv" ",lost,")" -ge "$dropped" ]' 20 || fail "test bed: lost probes not all logged"
  sleep 0.5
  key "$wid" q
  wait_status $pid 10 >/dev/null
  check_eq "test bed: q ends with 0" 0 "$WAIT_STATUS"
  stop_capture wire
  python3 "$SOURCE_DIR/tests/record/log_check.py" "$WORK/bed.csv" "$WORK/wire.pcap" $TB_ADDR_B "$dropped"
  check_eq "test bed: the log matches the capture" 0 $?
else
  fail "test bed: no window: $(cat "$WORK/bed.err")"
fi
testbed_down

# The remaining runs probe 127.0.0.1 inside a namespace of their own.
new_namespace LO lo || exit 1
in_lo() { ip netns exec $LO "$@"; }
start_run() { # name args...
  local name=$1; shift
  in_lo "$PROGRAM" -t "log $name $$" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" </dev/null &
  PID=$!
  kill_later $PID -9
  WID=$(wait_window "^log $name $$\$" 20) || { fail "$name: no window: $(cat "$WORK/$name.err")"; return 1; }
}
# The log written out at an end: one summary, and the replies up to the last few probes.
written_out() { # label file
  local last sent
  check_eq "$1: summary written" 1 "$(lines_of "$2" "^# summary,")"
  last=$(grep ",ok," "$2" | tail -1 | cut -d, -f3)
  sent=$(sed -n 's/^# summary,127.0.0.1,sent=\([0-9]*\),.*/\1/p' "$2")
  at_least "$1: the last replies logged (probe $last of $sent sent)" "$last" $((sent - 3))
}
scrape() { in_lo curl -s --max-time 5 "http://127.0.0.1:$1/metrics"; }
sent_count() { scrape "$1" | awk '$1 ~ /^trovik_probes_sent_total/ { print $2 }'; }

# 2. A full disk: a clear message, probing goes on, and logging resumes once there is room,
# telling how many lines it dropped.
mkdir "$WORK/full"
mount -t tmpfs -o size=256k tmpfs "$WORK/full" || skip "cannot mount a tmpfs"
on_exit "umount -l '$WORK/full'"
dd if=/dev/zero of="$WORK/full/filler" bs=4k 2>/dev/null
port=$(free_port)
if start_run full -l "$WORK/full/probes.csv" --metrics 127.0.0.1:$port 127.0.0.1; then
  wait_for 'grep -q "No space left on device" "$WORK/full.err"' 10 && pass "full disk: told" \
    || fail "full disk: no message: $(cat "$WORK/full.err")"
  grep -m1 "^Log: cannot write" "$WORK/full.err"
  a=$(sent_count $port); sleep 1; b=$(sent_count $port)
  at_least "full disk: probing goes on (probes in 1 s)" $((${b:-0} - ${a:-0})) 20
  rm "$WORK/full/filler"
  wait_for 'grep -q "^# [0-9]* lines dropped" "$WORK/full/probes.csv"' 10 && pass "full disk: the drop is told in the file" \
    || fail "full disk: no drop line"
  wait_for '[ "$(sed -n "/^# [0-9]* lines dropped/,\$p" "$WORK/full/probes.csv" | grep -c ",ok,")" -ge 10 ]' 10 \
    && pass "full disk: lines again once there is room" || fail "full disk: no lines after the room came back"
  key "$WID" q
  wait_status $PID 10 >/dev/null
  check_eq "full disk: q ends with 0" 0 "$WAIT_STATUS"
fi

# 3. A FIFO that is open but never read: the writer blocks, its queue fills and drops lines,
# and neither probing nor drawing waits. Five targets every millisecond fill the queue in seconds.
mkfifo "$WORK/fifo"
exec 7<>"$WORK/fifo"
port=$(free_port)
hosts="-h 127.0.0.1 -h 127.0.0.2 -h 127.0.0.3 -h 127.0.0.4 -h 127.0.0.5"
if start_run fifo -p 0.001 -l "$WORK/fifo" --metrics 127.0.0.1:$port $hosts; then
  sleep 1
  a=$(sent_count $port | paste -sd+ | bc); sleep 1; b=$(sent_count $port | paste -sd+ | bc)
  before=$((${b:-0} - ${a:-0}))
  wait_for 'grep -q "lines dropped" "$WORK/fifo.err"' 40 && pass "fifo: lines dropped and told" \
    || fail "fifo: no drops told: $(cat "$WORK/fifo.err")"
  a=$(sent_count $port | paste -sd+ | bc); sleep 1; b=$(sent_count $port | paste -sd+ | bc)
  after=$((${b:-0} - ${a:-0}))
  echo "fifo: probes per second before the queue filled: $before, with it full: $after"
  if timing_bounded; then at_least "fifo: probing keeps its rate" $after $((before / 2)); fi
  # Drawing goes on: the s key's picture comes within a few frames.
  key "$WID" s
  wait_for 'ls "$WORK/run"/trovik-*.png >/dev/null 2>&1' 5 && pass "fifo: frames go on (picture saved)" \
    || fail "fifo: no picture while the log is stuck"
  rm -f "$WORK/run"/trovik-*.png
  key "$WID" q
  wait_status $PID 5 >/dev/null
  check_eq "fifo: q ends with 0 though the writer is stuck" 0 "$WAIT_STATUS"
fi
exec 7>&-

# 4. Standard output.
if start_run stdout -l - 127.0.0.1; then
  wait_for '[ "$(lines_of "$WORK/stdout.out" ",ok,")" -ge 20 ]' 10 || fail "stdout: no lines"
  key "$WID" q
  wait_status $PID 10 >/dev/null
  check_eq "stdout: header" "time,target,probe,result,status,rtt_ms" "$(head -1 "$WORK/stdout.out")"
  check_eq "stdout: one summary at q" 1 "$(lines_of "$WORK/stdout.out" "^# summary,127.0.0.1,")"
fi

# 5. The window's close and r write the log out; the restarted program appends to it.
on_exit "kill -9 \$(ip netns pids $LO) 2>/dev/null"
if start_run close -l "$WORK/close.csv" 127.0.0.1; then
  wait_for '[ "$(lines_of "$WORK/close.csv" ",ok,")" -ge 20 ]' 10 || fail "close: no lines"
  xdotool windowclose "$WID"
  wait_status $PID 10 >/dev/null
  check_eq "close: status" 0 "$WAIT_STATUS"
  written_out close "$WORK/close.csv"
fi
# A request to end (SIGTERM, SIGINT, SIGHUP) writes the log out as q does, and the program then
# ends as the signal would have ended it. SIGINT, ignored in a shell's background job from the
# start, stays ignored there; the others are left at their defaults by python's exec.
default_signals='import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execvp(sys.argv[1], sys.argv[1:])'
for case in TERM:143 INT:130 HUP:129; do
  sig=${case%:*}
  # Not through in_lo: a function in the background is a shell of its own, and the signal would end it.
  ip netns exec $LO python3 -c "$default_signals" "$PROGRAM" -t "log $sig $$" -l "$WORK/$sig.csv" 127.0.0.1 \
    >"$WORK/$sig.out" 2>"$WORK/$sig.err" </dev/null &
  PID=$!
  kill_later $PID -9
  wait_window "^log $sig $$\$" 20 >/dev/null || { fail "SIG$sig: no window: $(cat "$WORK/$sig.err")"; continue; }
  wait_for '[ "$(lines_of "$WORK/$sig.csv" ",ok,")" -ge 20 ]' 10 || fail "SIG$sig: no lines"
  kill -$sig $PID
  wait_status $PID 10 >/dev/null
  check_eq "SIG$sig: the signal's status" "${case#*:}" "$WAIT_STATUS"
  written_out "SIG$sig" "$WORK/$sig.csv"
done
ip netns exec $LO "$PROGRAM" -t "log ignored $$" -l "$WORK/ignored.csv" 127.0.0.1 >/dev/null 2>&1 </dev/null &
PID=$!
kill_later $PID -9
if WID=$(wait_window "^log ignored $$\$" 20); then
  if (($(sed -n 's/^SigIgn:\s*/0x/p' /proc/$PID/status) & 2)); then
    wait_for '[ "$(lines_of "$WORK/ignored.csv" ",ok,")" -ge 20 ]' 10 || fail "ignored SIGINT: no lines"
    kill -INT $PID
    sleep 0.5
    kill -0 $PID 2>/dev/null && pass "an ignored SIGINT stays ignored" || fail "an ignored SIGINT ended the program"
    check_eq "an ignored SIGINT writes no summary" 0 "$(lines_of "$WORK/ignored.csv" "^# summary,")"
  else
    echo "(SIGINT is not ignored in this shell's background jobs)"
  fi
  key "$WID" q
  wait_status $PID 10 >/dev/null
fi
if start_run restart -l "$WORK/restart.csv" 127.0.0.1; then
  wait_for '[ "$(lines_of "$WORK/restart.csv" ",ok,")" -ge 20 ]' 10 || fail "restart: no lines"
  key "$WID" r
  wait_status $PID 10 >/dev/null
  check_eq "restart: the first program ends with 0" 0 "$WAIT_STATUS"
  wait_for '[ "$(lines_of "$WORK/restart.csv" "^time,")" -ge 2 ]' 20 && pass "restart: the new program appends" \
    || fail "restart: no second header"
  wait_for '[ "$(sed -n "2,\$p" "$WORK/restart.csv" | sed -n "/^time,/,\$p" | grep -c ",ok,")" -ge 5 ]' 20 \
    || fail "restart: the new program logs nothing"
  WID=$(wait_window "^log restart $$\$" 10) && xdotool windowclose "$WID"
  wait_for '[ "$(lines_of "$WORK/restart.csv" "^# summary,")" -ge 2 ]' 10
  check_eq "restart: two summaries" 2 "$(lines_of "$WORK/restart.csv" "^# summary,")"
  check_eq "restart: the second run counts from probe 0" 0 \
    "$(sed -n '2,$p' "$WORK/restart.csv" | sed -n '/^time,/{n;p;q}' | cut -d, -f3)"
fi
# 6. A restart that cannot start the new program (its file is gone): the log goes on from where
# it stopped, every probe still once and in order.
mkdir "$WORK/gone"
cp "$PROGRAM" "$WORK/gone/trovik"
PROGRAM=$WORK/gone/trovik
if start_run failed -l "$WORK/failed.csv" 127.0.0.1; then
  wait_for '[ "$(lines_of "$WORK/failed.csv" ",ok,")" -ge 20 ]' 10 || fail "failed restart: no lines"
  rm "$WORK/gone/trovik"
  key "$WID" r
  wait_for '[ "$(lines_of "$WORK/failed.csv" "^# summary,")" -ge 1 ]' 10
  sleep 1
  kill -0 $PID 2>/dev/null && pass "failed restart: the program goes on" || fail "failed restart: the program ended"
  n=$(lines_of "$WORK/failed.csv" ",ok,")
  wait_for '[ "$(lines_of "$WORK/failed.csv" ",ok,")" -ge $((n + 20)) ]' 10 && pass "failed restart: the log goes on" \
    || fail "failed restart: no lines after it"
  key "$WID" q
  wait_status $PID 10 >/dev/null
  check_eq "failed restart: q ends with 0" 0 "$WAIT_STATUS"
  # A summary at each attempt (r acts on the press and, the restart failing, on the release too)
  # and one at q; the last one counts every answered probe of the run.
  check_eq "failed restart: one header" 1 "$(lines_of "$WORK/failed.csv" "^time,")"
  at_least "failed restart: summaries" "$(lines_of "$WORK/failed.csv" "^# summary,")" 2
  check_eq "failed restart: the last summary counts all" "ok=$(lines_of "$WORK/failed.csv" ",ok,")" \
    "$(grep '^# summary,' "$WORK/failed.csv" | tail -1 | grep -o 'ok=[0-9]*')"
  check_eq "failed restart: every probe once, in order" "" \
    "$(grep -v '^#' "$WORK/failed.csv" | sed 1d | cut -d, -f3 | awk '$1 != NR - 1 { print NR ": " $1; exit }')"
fi
finish
