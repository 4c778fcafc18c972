# The kit's window on Linux: client size, title, a resize reaching GfxGetSize once, keys as
# virtual-key codes, mouse ignored, and every way of closing the window ending with status 0.
source "$SOURCE_DIR/tests/lib/common.sh"
PROBE=$BUILD_DIR/tests/gfx_window_probe
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1

# Starts the probe with the title; sets PID and WID once the window is ready.
start_probe() { # title width height
  "$PROBE" "$1" "$2" "$3" >"$WORK/out" 2>"$WORK/err" &
  PID=$!
  local i
  for i in $(seq 200); do grep -q '^ready' "$WORK/out" && break; sleep 0.05; done
  WID=$(wait_window "^$1\$" 10) || { fail "no window titled [$1]"; cat "$WORK/err"; finish; }
}
# Lines of the probe's output after line $1.
lines_after() { tail -n +$(($1 + 1)) "$WORK/out"; }
# Waits until the output has a line matching $1 (at most 10 s).
wait_line() { local i; for i in $(seq 200); do grep -q "$1" "$WORK/out" && return 0; sleep 0.05; done; return 1; }

title="trovik window test é"
start_probe "$title" 320 310
check_eq "ready size" "ready 320 310" "$(head -1 "$WORK/out")"
check_eq "client area (xwininfo)" "320x310" \
  "$(xwininfo -id "$WID" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')"
check_eq "_NET_WM_NAME" "_NET_WM_NAME(UTF8_STRING) = \"$title\"" "$(xprop -id "$WID" _NET_WM_NAME)"
check_eq "WM_NAME" "WM_NAME(STRING) = \"$title\"" "$(xprop -id "$WID" WM_NAME)"

# A resize reaches GfxGetSize once, with the viewport following it.
n=$(wc -l <"$WORK/out")
xdotool windowsize "$WID" 400 200
wait_line '^size 400 200' || fail "resize not seen"
sleep 0.5
check_eq "resize seen once, viewport set" "size 400 200 400 200" "$(lines_after "$n" | grep '^size')"
check_eq "client area after resize" "400x200" \
  "$(xwininfo -id "$WID" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')"

# Keys: press and release each, in order. Shift and Control are keys of their own (16, 17);
# xdotool lets the modifier go first. Alt-keys and F10 never reach the handler, mouse input neither.
xdotool windowfocus --sync "$WID"
send_keys() { # expected-lines... -- keys...
  local expected=() keys=()
  while [ "$1" != "--" ]; do expected+=("$1"); shift; done
  shift; keys=("$@")
  n=$(wc -l <"$WORK/out")
  xdotool key "${keys[@]}" End
  local i
  for i in $(seq 100); do lines_after "$n" | grep -q '^key 35 0' && break; sleep 0.05; done
  sleep 0.1
  check_eq "keys ${keys[*]}" "$(printf '%s\n' "${expected[@]}" 'key 35 1' 'key 35 0')" \
    "$(lines_after "$n")"
}
send_keys 'key 97 1' 'key 97 0' 'key 53 1' 'key 53 0' 'key 27 1' 'key 27 0' -- a 5 Escape
send_keys 'key 112 1' 'key 112 0' 'key 113 1' 'key 113 0' 'key 114 1' 'key 114 0' 'key 122 1' 'key 122 0' \
  -- F1 F2 F3 F11
send_keys 'key 109 1' 'key 109 0' 'key 106 1' 'key 106 0' 'key 111 1' 'key 111 0' 'key 13 1' 'key 13 0' \
  -- KP_Subtract KP_Multiply KP_Divide KP_Enter
send_keys 'key 16 1' 'key 98 1' 'key 16 0' 'key 98 0' 'key 17 1' 'key 99 1' 'key 17 0' 'key 99 0' \
  -- shift+b ctrl+c
send_keys 'key 32 1' 'key 32 0' 'key 37 1' 'key 37 0' 'key 38 1' 'key 38 0' 'key 8 1' 'key 8 0' \
  -- space Left Up BackSpace
# Alt goes up before the a, so the a's release is an ordinary key-up, as on Windows.
send_keys 'key 97 0' -- alt+a F10
xdotool mousemove --window "$WID" 15 15 click 1 click 3 mousemove --window "$WID" 100 100
send_keys -- Alt_L
# Keypad 3 with Num Lock on (xdotool turns it on for the keysym) arrives as c.
n=$(wc -l <"$WORK/out")
xdotool key KP_3
for i in $(seq 100); do lines_after "$n" | grep -q '^key 99 1' && break; sleep 0.05; done
check_eq "keypad 3 arrives as c" "key 99 1" "$(lines_after "$n" | grep -m1 '^key 99')"
# A held key repeats presses without releases in between.
n=$(wc -l <"$WORK/out")
xdotool keydown x
sleep 1.5
xdotool keyup x
sleep 0.3
downs=$(lines_after "$n" | grep -c '^key 120 1')
ups=$(lines_after "$n" | grep -c '^key 120 0')
[ "$downs" -ge 3 ] && [ "$ups" -eq 1 ] && pass "held key repeats ($downs presses, 1 release)" \
  || fail "held key: $downs presses, $ups releases"

# Closing: destroyed window, close request (WM_DELETE_WINDOW), lost connection.
xdotool windowclose "$WID"
wait_status $PID 10 >/dev/null
check_eq "window destroyed: status" 0 "$WAIT_STATUS"
start_probe "trovik close request" 200 100
python3 "$SOURCE_DIR/tests/lib/send_wm_delete.py" "$WID"
wait_status $PID 10 >/dev/null
check_eq "WM_DELETE_WINDOW: status" 0 "$WAIT_STATUS"
start_probe "trovik killed connection" 200 100
xdotool windowkill "$WID"
wait_status $PID 10 >/dev/null
check_eq "lost X connection: status" 0 "$WAIT_STATUS"
check_eq "nothing on standard error" "" "$(cat "$WORK/err")"

# No display: a clear message and status -1.
DISPLAY=:0.7777 "$PROBE" "no display" 100 100 >"$WORK/out" 2>"$WORK/err" &
wait_status $! 10 >/dev/null
check_eq "no display: status" 255 "$WAIT_STATUS"
check_eq "no display: message" 'Error: cannot open display ":0.7777"' "$(cat "$WORK/err")"

# The program itself opens 320 x 155 per target.
"$BUILD_DIR/trovik" -t "trovik two bands" "http://127.0.0.1:9/" >"$WORK/trovik.out" 2>&1 &
TPID=$!
kill_later $TPID
if TWID=$(wait_window '^trovik two bands$' 10); then
  check_eq "trovik client area, one target" "320x155" \
    "$(xwininfo -id "$TWID" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')"
  xdotool windowclose "$TWID"
  wait_status $TPID 10 >/dev/null
check_eq "trovik window closed: status" 0 "$WAIT_STATUS"
else
  fail "trovik opened no window"; cat "$WORK/trovik.out"
fi

# The first window fits the screen (1024 rows here), or the work area a window manager names
# on the root window.
trovik_size() { # targets
  local targets=() i
  for i in $(seq "$1"); do targets+=(-h "http://127.0.0.1:9/$i"); done
  "$BUILD_DIR/trovik" -t "trovik $1 bands" "${targets[@]}" >"$WORK/trovik.out" 2>&1 &
  TPID=$!
  kill_later $TPID
  if TWID=$(wait_window "^trovik $1 bands\$" 20); then
    xwininfo -id "$TWID" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}'
    xdotool windowclose "$TWID"
    wait_status $TPID 10 >/dev/null
  else
    echo "no window"; cat "$WORK/trovik.out"
  fi
}
check_eq "3 targets: 155 each" "320x465" "$(trovik_size 3)"
check_eq "10 targets: the screen's height" "320x1024" "$(trovik_size 10)"
# The setters stay connected: a server left without clients resets and forgets the properties.
root_cardinals() {
  python3 "$SOURCE_DIR/tests/lib/set_root_cardinals.py" --hold "$@" >"$WORK/set.out" 2>&1 &
  kill_later $!
  local i
  for i in $(seq 100); do grep -q set "$WORK/set.out" && return 0; sleep 0.05; done
}
root_cardinals _NET_WORKAREA 0 0 1280 700 0 0 1280 600
check_eq "10 targets: the work area's height" "320x700" "$(trovik_size 10)"
root_cardinals _NET_CURRENT_DESKTOP 1
check_eq "10 targets: the current desktop's work area" "320x600" "$(trovik_size 10)"
check_eq "211 targets, the most the window takes" "320x600" "$(trovik_size 211)"
finish
