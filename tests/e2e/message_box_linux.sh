# The fatal message box of the Linux programs under Xvfb: it blocks until Enter, Escape,
# Space, its OK button or its close box dismisses it, the text also goes to standard error,
# and a prober thread's box comes up while the monitor window goes on running.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/e2e/dialog_lib.sh"
start_xvfb
usage_line="trovik testbuild-60-gd961-dirty Usage: trovik [host] [period] [extra size] [y-axis scaling] [window title]"

for how in Return Escape space KP_Enter "OK button" "close box"; do
  "$BUILD_DIR/trovik" -m >"$WORK/out" 2>"$WORK/err" </dev/null &
  PID=$!
  if ! box=$(wait_window '^trovik$' 20); then
    fail "$how: no box captioned trovik"
    kill "$PID"
    continue
  fi
  sleep 0.5
  kill -0 "$PID" 2>/dev/null && pass "$how: the box waits to be dismissed" || fail "$how: the program did not wait"
  check_eq "$how: standard error" "$usage_line" "$(head -1 "$WORK/err")"
  xdotool windowfocus --sync "$box" 2>/dev/null
  case $how in
  "OK button")
    read -r w h < <(window_size "$box" | tr x ' ')
    xdotool mousemove --window "$box" $((w / 2)) $((h - 16 - 12)) click 1
    ;;
  "close box") close_box "$box" ;;
  *) keys "$how" ;;
  esac
  check_exit "$how: status" 255 "$PID"
done

# A key that does not dismiss leaves the box up.
"$BUILD_DIR/trovik" -m >"$WORK/out" 2>"$WORK/err" </dev/null &
PID=$!
if box=$(wait_window '^trovik$' 20); then
  xdotool windowfocus --sync "$box" 2>/dev/null
  keys a Tab
  sleep 0.5
  kill -0 "$PID" 2>/dev/null && pass "other keys: the box stays" || fail "other keys: the box went"
  keys Return
  check_exit "other keys, then Return: status" 255 "$PID"
else
  fail "other keys: no box"
  kill "$PID"
fi

# From the ping thread while the frame loop runs (trovik-noadmin in a new network namespace,
# whose ICMP datagram sockets are closed to everyone, fails at its first echo handle): the box
# and the monitor window are up together until the box is answered.
if [ "$(id -u)" -eq 0 ]; then
  unshare --net sh -c 'ip link set lo up && exec "$0" 127.83.4.3' "$BUILD_DIR/trovik-noadmin" \
    >"$WORK/out" 2>"$WORK/err" </dev/null &
  PID=$!
  monitor=$(wait_window '^127\.83\.4\.3 - trovik' 20) && pass "prober box: monitor window" || fail "prober box: no monitor window"
  if box=$(wait_window '^trovik$' 20); then
    sleep 1
    kill -0 "$PID" 2>/dev/null && pass "prober box: the program waits" || fail "prober box: the program did not wait"
    xdotool search --name '^127\.83\.4\.3 - trovik' >/dev/null && pass "prober box: the monitor window stays meanwhile" \
      || fail "prober box: the monitor window went"
    check_eq "prober box: standard error" "Cannot create ICMP thread 0" "$(head -1 "$WORK/err")"
    xdotool windowfocus --sync "$box" 2>/dev/null
    keys Return
  else
    fail "prober box: no box"
  fi
  check_exit "prober box: status" 0 "$PID"
else
  echo "note: not root, the ping thread's box is not tried (it needs a network namespace)"
fi
finish
