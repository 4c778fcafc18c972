# The s key's picture of the real trovik under Xvfb: a PNG that ImageMagick decodes to exactly the
# window's pixels as the X server holds them, named by the time, in the current directory or the
# --shots directory; the status text tells where.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/net/icmp_lib.sh"
source "$SOURCE_DIR/tests/record/record_lib.sh"
source "$SOURCE_DIR/tests/record/picture_lib.sh"
need_root "raw ICMP sockets"
for t in Xvfb xdotool xwd convert identify; do command -v $t >/dev/null || skip "$t is not installed"; done
PROGRAM=$BUILD_DIR/trovik
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
new_namespace LO pic || exit 1
mkdir -p "$WORK/run" "$WORK/shots"
cd "$WORK/run"

# One probe every 100 s at a fixed scale: once it is answered the window stands still.
run() { # name args...
  local name=$1; shift
  ip netns exec $LO "$PROGRAM" -p 100 -y 1 -t "picture $name $$" "$@" 127.0.0.1 >"$WORK/$name.out" 2>"$WORK/$name.err" </dev/null &
  PID=$!
  kill_later $PID -9
  WID=$(wait_window "^picture $name $$\$" 20) || { fail "$name: no window: $(cat "$WORK/$name.err")"; return 1; }
}
if run here -m 1; then
  check_picture "$WID" "$WORK/run" "current directory, with the histogram"
  key "$WID" q
  wait_status $PID 10 >/dev/null
fi
if run shots --shots "$WORK/shots"; then
  check_picture "$WID" "$WORK/shots" "--shots"
  # Pictures within one second are numbered, never overwritten.
  for shot_no in 1 2 3; do
    key "$WID" s
    wait_for '[ "$(ls "$WORK/shots" | wc -l)" -ge $((shot_no + 1)) ]' 10
  done
  check_eq "every press a picture of its own" 4 "$(ls "$WORK/shots" | wc -l)"
  ls "$WORK/shots" | grep -q -- '-2\.png$' && pass "a second picture in the same second is numbered" \
    || echo "(no two pictures fell into one second: $(ls "$WORK/shots" | tr '\n' ' '))"
  check_burst "$WID" "$WORK/shots" "--shots"
  key "$WID" q
  wait_status $PID 10 >/dev/null
fi
# Names already taken (another program's files, say) for the next seconds: the picture takes the
# next number and leaves them as they were.
mkdir "$WORK/taken"
if run taken --shots "$WORK/taken"; then
  now=$(date +%s)
  for i in 0 1 2 3 4 5 6 7 8 9; do
    echo "not ours" >"$WORK/taken/trovik-$(date -d @$((now + i)) +%Y%m%d-%H%M%S).png"
  done
  key "$WID" s
  wait_for '[ -n "$(find "$WORK/taken" -name "trovik-*-2.png" -size +100c)" ]' 10
  made=$(ls "$WORK/taken" | grep -- '-2\.png$')
  [ "$(wc -w <<<"$made")" = 1 ] && identify "$WORK/taken/$made" >/dev/null 2>&1 &&
    pass "a taken name: the picture numbered ($made)" || fail "a taken name: $(ls "$WORK/taken" | tr '\n' ' ')"
  check_eq "a taken name: the files there untouched" 10 "$(grep -lx 'not ours' "$WORK/taken"/* | wc -l)"
  # Every name of those seconds taken: no picture, nothing overwritten, the program goes on.
  for i in 0 1 2 3 4 5 6 7 8 9; do
    stamp=$(date -d @$((now + i)) +%Y%m%d-%H%M%S)
    for n in $(seq 2 99); do [ -e "$WORK/taken/trovik-$stamp-$n.png" ] || : >"$WORK/taken/trovik-$stamp-$n.png"; done
  done
  before=$(find "$WORK/taken" -type f -size +0 -exec md5sum {} + | sort | md5sum)
  key "$WID" s
  sleep 1
  kill -0 $PID 2>/dev/null && pass "no free name: the program goes on" || fail "no free name: the program ended"
  check_eq "no free name: no file made or changed" "$before $((10 * 99))" \
    "$(find "$WORK/taken" -type f -size +0 -exec md5sum {} + | sort | md5sum) $(ls "$WORK/taken" | wc -l)"
  key "$WID" q
  wait_status $PID 10 >/dev/null
fi
if run nowhere --shots "$WORK/missing"; then
  key "$WID" s
  sleep 1
  kill -0 $PID 2>/dev/null && pass "a directory that is missing: the program goes on" || fail "ended on a missing directory"
  check_eq "nothing written elsewhere" "" "$(ls "$WORK/run" | grep -v '^trovik-' )"
  key "$WID" q
  wait_status $PID 10 >/dev/null
fi
finish
