# The real Linux program with an HTTP target: probed once the window is open, a stalled server
# replaced after 3 s, and a target whose request cannot fit refused before any window.
source "$SOURCE_DIR/tests/lib/common.sh"
for t in Xvfb python3; do command -v $t >/dev/null || skip "$t is not installed"; done
PEER="python3 $SOURCE_DIR/tests/net/http_peer.py"
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1

for program in trovik trovik-noadmin; do
  $PEER program normal 0.1 2.0 "$BUILD_DIR/$program" "http://127.0.0.1:{port}" 0.1 >"$WORK/out" 2>&1 \
    && pass "$program: probes http://127.0.0.1:port" || fail "$program: $(cat "$WORK/out")"
done
# Over IPv6: the address in brackets, and in the Host header as written there.
for program in trovik trovik-noadmin; do
  $PEER program normal6 0.1 2.0 "$BUILD_DIR/$program" "http://[::1]:{port}" 0.1 >"$WORK/out" 2>&1 \
    && pass "$program: probes http://[::1]:port" || fail "$program over IPv6: $(cat "$WORK/out")"
done
$PEER program stall 0.1 3.6 "$BUILD_DIR/trovik" "http://127.0.0.1:{port}" 0.1 >"$WORK/out" 2>&1 \
  && pass "trovik: stalled server, new connection after 3 s" || fail "trovik stall: $(cat "$WORK/out")"

# 8192 - 51 bytes of path make a request of 8192 bytes, one more than the buffer takes with its zero.
long=$(printf 'a%.0s' $(seq 8141))
env -u DISPLAY "$BUILD_DIR/trovik" "http://h/$long" >"$WORK/out" 2>"$WORK/err"
check_eq "request of 8192 bytes: status" 255 $?
check_eq "request of 8192 bytes: message" \
  "Error: the HTTP target http://h/$(printf 'a%.0s' $(seq 58))... is too long: its request does not fit in 8192 bytes" \
  "$(cat "$WORK/err")"

# The restart key: the new program holds only the connection it opened itself, none inherited.
python3 -u -m http.server --bind 127.0.0.1 0 >"$WORK/server.out" 2>&1 &
kill_later $!
port=""
for i in $(seq 100); do
  port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$WORK/server.out" | head -1)
  [ -n "$port" ] && break
  sleep 0.05
done
connections() { ss -Htnp state established "( dport = :$port )" | grep -c "pid=$1," ; }
# The server closes after every reply and the prober opens the next connection at once: a single
# look can fall between the two, so the most seen over 20 looks 50 ms apart is taken.
most_connections() {
  local most=0 n i
  for i in $(seq 20); do
    n=$(connections $1)
    [ "$n" -gt "$most" ] && most=$n
    sleep 0.05
  done
  echo $most
}
title="http restart $$"
"$BUILD_DIR/trovik-noadmin" -p 0.1 -t "$title" "http://127.0.0.1:$port/" >"$WORK/restart.out" 2>&1 &
first=$!
kill_later $first
if wid=$(wait_window "^$title\$" 20); then
  for i in $(seq 600); do [ "$(connections $first)" -ge 1 ] && break; sleep 0.05; done
  check_eq "before r: one connection" 1 "$(most_connections $first)"
  xdotool windowfocus --sync "$wid" key r 2>/dev/null
  second=""
  for i in $(seq 600); do
    for id in $(xdotool search --name "^$title\$" 2>/dev/null); do
      p=$(xdotool getwindowpid "$id" 2>/dev/null)
      [ -n "$p" ] && [ "$p" != "$first" ] && second=$p
    done
    [ -n "$second" ] && ! kill -0 $first 2>/dev/null && break
    sleep 0.05
  done
  if [ -n "$second" ]; then
    kill_later $second
    # A sanitized program on a loaded machine can take many seconds to open its window and connect.
    for i in $(seq 600); do [ "$(connections $second)" -ge 1 ] && break; sleep 0.05; done
    check_eq "after r: the new program's connections, none inherited" 1 "$(most_connections $second)"
    kill $second
  else
    fail "no new program after r"
  fi
else
  fail "no window for the restart case [$(cat "$WORK/restart.out")]"
fi
finish
