# The live monitor under Xvfb: what the graph draws for 127.0.0.1, the keys m, f and c over a
# namespace link with jittered delay, q ending with 0 and r starting the same command again.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/testbed.sh"
need_root "raw ICMP sockets"
for t in Xvfb xdotool xwd convert python3; do command -v $t >/dev/null || skip "$t is not installed"; done
PROGRAM=$BUILD_DIR/trovik
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1

# Colour counts of the window's picture, as name=value lines. Regions are x0 y0 x1 y1, ends
# excluded. The text check: every white pixel in the text rows has only white or black
# neighbours (the black outline), and the text starts at (10, 10).
shot() { # window-id file
  xwd -id "$1" -silent | convert xwd:- "$2" 2>/dev/null
}
shot_stats() { # file
  python3 - "$1" "$SOURCE_DIR/tests/lib" <<'EOF'
import sys
sys.path.insert(0, sys.argv[2])
from ppm import read_ppm
w, h, px = read_ppm(sys.argv[1])
WHITE, BLACK, BLUE, GREEN = (255, 255, 255), (0, 0, 0), (0, 0, 128), (0, 255, 0)
FILL, LIGHT, RED = (0x33, 0xCC, 0x33), (0x80, 0x80, 0xFF), (255, 0, 0)
def count(colour, x0=0, y0=0, x1=w, y1=h):
    return sum(1 for y in range(y0, min(y1, h)) for x in range(x0, min(x1, w)) if px(x, y) == colour)
print(f"size={w}x{h}")
print(f"blue={count(BLUE)}")
print(f"green={count(GREEN)}")
print(f"fill={count(FILL)}")
print(f"light={count(LIGHT)}")
print(f"red={count(RED)}")
# Bottom row, columns 6..25: the newest answered probes.
print(f"white_bottom_left={count(WHITE, 6, h - 1, 26, h)}")
# Columns 200..319 below the text: slots never sent yet, black bars of full height.
print(f"black_right={count(BLACK, 200, 90, w, h - 2)} of {(w - 200) * (h - 92)}")
# Rows 10..35 hold the first line of text; white there, and every white pixel of the text
# outlined. A slow reply's bar can reach up here: its pixels run down to an answered column's
# foot (white, or a green line) through white, green lines and the outline of text drawn over
# it. Text elsewhere meets the blue background or an empty column's black below its outline.
def in_bar(x, y):
    return px(x, h - 1) in (WHITE, GREEN) and all(px(x, yy) in (WHITE, GREEN, BLACK) for yy in range(y, h))
bad = []
for y in range(8, 36):
    for x in range(8, w - 1):
        if px(x, y) != WHITE or in_bar(x, y): continue
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                if px(x + dx, y + dy) not in (WHITE, BLACK): bad.append((x, y))
print(f"text_white={count(WHITE, 8, 8, w, 36)}")
print(f"text_unoutlined={len(bad)}" + (f" at {sorted(set(bad))[:8]}" if bad else ""))
text = lambda x, y: px(x, y) == WHITE and not in_bar(x, y)
print(f"text_left_top={min([x for y in range(8, 36) for x in range(0, 60) if text(x, y)] or [-1])},"
      f"{min([y for y in range(0, 36) for x in range(0, 60) if text(x, y)] or [-1])}")
# White below the first text lines: bars, labels or more text.
print(f"white_below_40={count(WHITE, 0, 40)}")
EOF
}
stat() { # name stats-text
  sed -n "s/^$1=//p" <<<"$2" | sed 's/ of .*//'
}
at_least() { # name minimum value
  if [ "$3" -ge "$2" ] 2>/dev/null; then pass "$1 ($3 >= $2)"; else fail "$1: $3 < $2"; fi
}
at_most() {
  if [ "$3" -le "$2" ] 2>/dev/null; then pass "$1 ($3 <= $2)"; else fail "$1: $3 > $2"; fi
}
# The exit status of our child, waited for in this shell: a $(...) subshell cannot wait for a
# child that this shell may reap meanwhile.
end_status() { # pid seconds; sets STATUS
  local i
  STATUS=running
  for i in $(seq $(($2 * 20))); do
    kill -0 "$1" 2>/dev/null || { wait "$1"; STATUS=$?; return 0; }
    sleep 0.05
  done
}
key() { # window-id key
  xdotool windowfocus --sync "$1" 2>/dev/null
  xdotool key --clearmodifiers "$2"
}

# --- 127.0.0.1 every 0.1 s: after about 3 s some 30 columns are answered and the rest empty.
mkdir -p "$WORK/run"
cd "$WORK/run"
title="loopback monitor $$"
# A fixed scale of 1000 px/ms: loopback replies of 0.002 ms and more stand two rows or more, and
# the average line lies two rows or more above the bottom, so the bottom row stays white under
# the green lines (at 100 px/ms an idle machine's replies of 0.005 to 0.01 ms put the lines on
# the bottom row or below the window), whatever the slowest reply in view (with automatic
# scaling one slow reply on a loaded machine flattens every other bar to nothing).
"$PROGRAM" 127.0.0.1 0.1 0 1000 "$title" >"$WORK/loopback.log" 2>&1 &
pid=$!
kill_later $pid
wid=$(wait_window "^$title\$" 20) || { fail "no window"; finish; }
sleep 3
# The window maps before the GL set-up and the probers start; on a loaded machine the first
# frames can come seconds later: take the picture again until it holds the first probes.
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  shot "$wid" "$WORK/loopback.ppm"
  s=$(shot_stats "$WORK/loopback.ppm")
  [ "$(stat blue "$s")" -ge 300 ] 2>/dev/null && [ "$(stat white_bottom_left "$s")" -ge 15 ] 2>/dev/null &&
    [ "$(stat green "$s")" -ge 300 ] 2>/dev/null && break
  sleep 1
done
echo "$s"
check_eq "window size" "320x155" "$(stat size "$s")"
at_least "dark blue background above the bars" 300 "$(stat blue "$s")"
# Every answered column fills at least the bottom rows in white.
at_least "white bars along the bottom at the left" 15 "$(stat white_bottom_left "$s")"
at_least "black empty columns to the right" $((120 * 63 * 9 / 10)) "$(stat black_right "$s")"
at_least "green lines over the width" 300 "$(stat green "$s")"
at_least "white text in the first line" 100 "$(stat text_white "$s")"
check_eq "text outlined in black" 0 "$(stat text_unoutlined "$s")"
check_eq "text starts at (10, 10)" "10,10" "$(stat text_left_top "$s")"
check_eq "no histogram yet" "0 0" "$(stat fill "$s") $(stat light "$s")"
key "$wid" q
end_status $pid 10
check_eq "q ends with status 0" 0 "$STATUS"

# --- r: the old process ends with 0 and a new one runs the same command in the same directory.
"$PROGRAM" 127.0.0.1 0.1 0 0 "$title" >"$WORK/restart.log" 2>&1 &
pid=$!
kill_later $pid
wid=$(wait_window "^$title\$" 20) || { fail "no window before r"; finish; }
want_cmd=$(tr '\0' ' ' </proc/$pid/cmdline)
key "$wid" r
end_status $pid 10
check_eq "r ends the old process with status 0" 0 "$STATUS"
newpid=""
for i in $(seq 200); do
  for p in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$(readlink /proc/$p/exe 2>/dev/null)" = "$(readlink -f "$PROGRAM")" ] || continue
    tr '\0' '\n' </proc/$p/environ 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" || continue
    newpid=$p
  done
  [ -n "$newpid" ] && break
  sleep 0.05
done
if [ -z "$newpid" ]; then
  fail "no new process after r"
else
  kill_later $newpid
  check_eq "the new process has the same arguments" "$want_cmd" "$(tr '\0' ' ' </proc/$newpid/cmdline)"
  check_eq "the new process runs in the same directory" "$WORK/run" "$(readlink /proc/$newpid/cwd)"
  wid=$(wait_window "^$title\$" 20) && pass "the new process opens its window" || fail "no window after r"
  [ -n "$wid" ] && key "$wid" q
  for i in $(seq 100); do kill -0 $newpid 2>/dev/null || break; sleep 0.1; done
  kill -0 $newpid 2>/dev/null && fail "the new process did not end on q" || pass "the new process ends on q"
fi
cd "$WORK"

# --- r when no new program can start (its file is gone): the running one stays and says why.
mkdir -p "$WORK/gone"
cp "$PROGRAM" "$WORK/gone/trovik"
title="restart fails $$"
"$WORK/gone/trovik" 127.0.0.1 0.1 0 0 "$title" >"$WORK/gone.log" 2>&1 &
pid=$!
kill_later $pid
wid=$(wait_window "^$title\$" 20) || { fail "no window before the failed r"; finish; }
rm "$WORK/gone/trovik"
key "$wid" r
red=0
for attempt in $(seq 20); do
  shot "$wid" "$WORK/gone.ppm"
  red=$(stat red "$(shot_stats "$WORK/gone.ppm")")
  [ "$red" -gt 0 ] 2>/dev/null && break
  sleep 0.25
done
at_least "a failed restart shows its reason in red" 1 "$red"
kill -0 $pid 2>/dev/null && pass "a failed restart keeps the monitor running" || fail "the monitor ended after a failed restart"
key "$wid" q
end_status $pid 10
check_eq "q still ends it with status 0" 0 "$STATUS"

# --- Replies spread over many 0.1 ms buckets: 10 +- 2 ms each way through the test bed.
missing=$(testbed_missing)
if [ -n "$missing" ]; then
  echo "SKIPPED (part): the histogram keys need the namespace test bed, missing: $missing"
  finish
fi
testbed_up 10 2 || { fail "test bed"; finish; }
title="jitter monitor $$"
ip netns exec "$TB_A" env DISPLAY="$DISPLAY" LIBGL_ALWAYS_SOFTWARE=1 "$PROGRAM" $TB_ADDR_B 0.05 0 0 "$title" >"$WORK/jitter.log" 2>&1 &
pid=$!
kill_later $pid
wid=$(wait_window "^$title\$" 20) || { fail "no window in the namespace"; finish; }
sleep 4
shot "$wid" "$WORK/graph.ppm"
s=$(shot_stats "$WORK/graph.ppm")
check_eq "graph alone: no histogram" "0 0" "$(stat fill "$s") $(stat light "$s")"

key "$wid" m
sleep 1
shot "$wid" "$WORK/overlay.ppm"
s=$(shot_stats "$WORK/overlay.ppm")
echo "$s"
at_least "m: light blue histogram over the graph" 200 "$(stat light "$s")"
check_eq "m: no filled bars over the graph" 0 "$(stat fill "$s")"
at_least "m: the graph's white bars stay" 15 "$(stat white_bottom_left "$s")"

key "$wid" f
sleep 1
shot "$wid" "$WORK/histogram.ppm"
s=$(shot_stats "$WORK/histogram.ppm")
echo "$s"
at_least "f: filled green bars" 500 "$(stat fill "$s")"
check_eq "f: no light blue" 0 "$(stat light "$s")"
check_eq "f: no green graph lines" 0 "$(stat green "$s")"
at_least "f: labels and summary in white" 300 "$(stat white_below_40 "$s")"

# Replies stop, so that the cleared histogram stays empty; then c.
tb_a nft -f - <<'EOF'
table inet monitortest {
  chain input { type filter hook input priority 0; policy accept; icmp type echo-reply drop; }
}
EOF
sleep 0.5
key "$wid" c
sleep 1
shot "$wid" "$WORK/cleared.ppm"
s=$(shot_stats "$WORK/cleared.ppm")
echo "$s"
check_eq "c: no bars left" 0 "$(stat fill "$s")"
at_least "c: one line of text" 50 "$(stat text_white "$s")"
at_most "c: nothing white below it (\"No data.\")" 0 "$(stat white_below_40 "$s")"
check_eq "c: the text is outlined" 0 "$(stat text_unoutlined "$s")"
key "$wid" q
end_status $pid 10
check_eq "q ends with status 0" 0 "$STATUS"
finish
