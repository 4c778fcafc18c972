# The kit's window in the Windows build, under Wine: client size, keys as virtual-key codes,
# mouse ignored, Alt+F4 and the close request ending with status 0, one resize reaching
# GfxGetSize; and the program's own window.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/wine.sh"
PROBE=$BUILD_DIR/tests/window_probe_win32.exe
[ -f "$PROBE" ] || skip "no Windows window probe (needs x86_64-w64-mingw32-g++-posix)"
start_xvfb
setup_wine

# Lines of the probe's output after line $1 (the Windows runtime ends them with CR LF).
lines_after() { tail -n +$(($1 + 1)) "$WORK/out" | tr -d '\r'; }
# Waits up to 10 s for a line matching $2 after line $1.
wait_line_after() { local i; for i in $(seq 200); do lines_after "$1" | grep -q "$2" && return 0; sleep 0.05; done; return 1; }
managed() { wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d "$1" /f >/dev/null 2>&1; }
start_probe() { # title width height
  wine "$PROBE" "$1" "$2" "$3" >"$WORK/out" 2>"$WORK/err" &
  PID=$!
  WID=$(wait_window "^$1\$" 40) || { fail "no window titled [$1]"; cat "$WORK/err"; finish; }
  local i
  for i in $(seq 200); do grep -q '^ready' "$WORK/out" && break; sleep 0.05; done
}
# The size of the X window that holds the client area (Wine draws the frame around it).
client_size() { xwininfo -tree -id "$1" | awk '/^ +0x[0-9a-f]+ .*\): \(\) +[0-9]+x[0-9]+/{print $(NF-1); exit}' | sed 's/+.*//'; }

# Unmanaged windows (no window manager here): size, keys, mouse, Alt+F4.
start_probe "trovik wine window" 320 310
check_eq "client size from GetClientRect" "ready 320 310" "$(lines_after 0 | head -1)"
check_eq "client area (xwininfo)" "320x310" "$(client_size "$WID")"
xdotool windowfocus --sync "$WID"
n=$(wc -l <"$WORK/out")
xdotool key a 5 Escape F1 F2 F3 F11 KP_Subtract KP_Multiply shift+b ctrl+c space End
wait_line_after "$n" '^key 35 0' || true
check_eq "keys" "$(printf 'key %s\n' '97 1' '97 0' '53 1' '53 0' '27 1' '27 0' '112 1' '112 0' '113 1' '113 0' \
  '114 1' '114 0' '122 1' '122 0' '109 1' '109 0' '106 1' '106 0' '16 1' '98 1' '16 0' '98 0' \
  '17 1' '99 1' '17 0' '99 0' '32 1' '32 0' '35 1' '35 0')" "$(lines_after "$n")"
n=$(wc -l <"$WORK/out")
xdotool key KP_3 End
wait_line_after "$n" '^key 35 0' || true
check_eq "keypad 3 arrives as c" "key 99 1" "$(lines_after "$n" | grep -m1 '^key 99')"
n=$(wc -l <"$WORK/out")
xdotool mousemove --window "$WID" 30 40 click 1 click 3 mousemove --window "$WID" 100 100 key End
wait_line_after "$n" '^key 35 0' || true
check_eq "mouse ignored" "$(printf 'key %s\n' '35 1' '35 0')" "$(lines_after "$n")"
n=$(wc -l <"$WORK/out")
xdotool keydown x
sleep 1.5
xdotool keyup x
wait_line_after "$n" '^key 120 0' || true
downs=$(lines_after "$n" | grep -c '^key 120 1')
ups=$(lines_after "$n" | grep -c '^key 120 0')
[ "$downs" -ge 3 ] && [ "$ups" -eq 1 ] && pass "held key repeats ($downs presses, 1 release)" \
  || fail "held key: $downs presses, $ups releases"
n=$(wc -l <"$WORK/out")
xdotool key F10 Escape End
wait_line_after "$n" '^key 35 0' || true
check_eq "F10 not passed" "" "$(lines_after "$n" | grep '^key 121 ')"
n=$(wc -l <"$WORK/out")
xdotool key alt+a
sleep 0.5
check_eq "alt+a: no press passed" "" "$(lines_after "$n" | grep ' 1$')"
xdotool key alt+F4
wait_status $PID 20 >/dev/null
check_eq "Alt+F4: status" 0 "$WAIT_STATUS"

# Managed windows take a resize from outside, and the close request.
managed Y
start_probe "trovik wine managed" 320 310
n=$(wc -l <"$WORK/out")
xdotool windowsize "$WID" 400 200
wait_line_after "$n" '^size' || fail "resize not seen"
sleep 0.5
check_eq "resize seen once, viewport set" "size 400 200 400 200" "$(lines_after "$n" | grep '^size')"
python3 "$SOURCE_DIR/tests/lib/send_wm_delete.py" "$WID"
wait_status $PID 20 >/dev/null
check_eq "close request: status" 0 "$WAIT_STATUS"
managed N

# The program itself: 320 x 155 for one target, and Alt+F4 ends it with status 0.
wine "$BUILD_WIN_DIR/trovik-noadmin.exe" -t "trovik wine program" "http://127.0.0.1:9/" >"$WORK/trovik.out" 2>&1 &
TPID=$!
if TWID=$(wait_window '^trovik wine program$' 40); then
  sleep 0.5
  check_eq "trovik client area, one target" "320x155" "$(client_size "$TWID")"
  xdotool windowfocus --sync "$TWID"
  xdotool key alt+F4
  wait_status $TPID 20 >/dev/null
  check_eq "trovik Alt+F4: status" 0 "$WAIT_STATUS"
else
  fail "trovik-noadmin.exe opened no window"; cat "$WORK/trovik.out"
fi

# Ten targets: the whole window, frame and title bar included, fits the 1024-row screen, and the
# client area takes what the work area leaves (1550 rows would be 155 per target).
targets=()
for i in $(seq 10); do targets+=(-h "http://127.0.0.1:9/$i"); done
wine "$BUILD_WIN_DIR/trovik-noadmin.exe" -t "trovik wine ten" "${targets[@]}" >"$WORK/trovik.out" 2>&1 &
TPID=$!
if TWID=$(wait_window '^trovik wine ten$' 40); then
  sleep 0.5
  size=$(client_size "$TWID")
  bottom=$(xwininfo -id "$TWID" | awk '/Absolute upper-left Y:/{y=$4} /Height:/{h=$2} END{print y + h}')
  client=${size#*x}
  [ "$bottom" -le 1024 ] && [ "$client" -ge 900 ] && [ "${size%x*}" = 320 ] \
    && pass "ten targets: client $size, window bottom at $bottom" \
    || fail "ten targets: client $size, window bottom at $bottom (screen 1024)"
  xdotool windowfocus --sync "$TWID"
  xdotool key alt+F4
  wait_status $TPID 20 >/dev/null
else
  fail "trovik-noadmin.exe with ten targets opened no window"; cat "$WORK/trovik.out"
fi
finish
