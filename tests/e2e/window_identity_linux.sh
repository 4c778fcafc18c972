# What a desktop reads from the Linux program's windows under Xvfb: the monitor window, the
# start dialog and a message box all carry WM_CLASS "trovik", "Trovik" (the desktop entry's
# StartupWMClass), the packaged icon's pixels as _NET_WM_ICON, _NET_WM_PID and WM_CLIENT_MACHINE.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/e2e/dialog_lib.sh"
for t in xprop convert python3; do command -v $t >/dev/null || skip "$t is not installed"; done
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1 HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config
mkdir -p "$HOME"
RUN=$BUILD_DIR/trovik

# The packaged PNG as _NET_WM_ICON's CARDINALs: width, height, then 0xAARRGGBB per pixel.
icon=$SOURCE_DIR/packaging/trovik-48.png
expected_icon=$(convert "$icon" -depth 8 rgba:- | python3 -c '
import sys
d = sys.stdin.buffer.read()
words = [48, 48] + [d[i + 3] << 24 | d[i] << 16 | d[i + 1] << 8 | d[i + 2] for i in range(0, len(d), 4)]
print(", ".join(str(w) for w in words))')
startup_class=$(sed -n 's/^StartupWMClass=//p' "$SOURCE_DIR/packaging/trovik.desktop")
check_eq "desktop entry: StartupWMClass" "Trovik" "$startup_class"

check_identity() { # label window pid
  check_eq "$1: WM_CLASS" "WM_CLASS(STRING) = \"trovik\", \"$startup_class\"" "$(xprop -id "$2" WM_CLASS)"
  check_eq "$1: _NET_WM_PID" "_NET_WM_PID(CARDINAL) = $3" "$(xprop -id "$2" _NET_WM_PID)"
  check_eq "$1: WM_CLIENT_MACHINE" "WM_CLIENT_MACHINE(STRING) = \"$(hostname)\"" "$(xprop -id "$2" WM_CLIENT_MACHINE)"
  local got
  got=$(xprop -id "$2" -notype 32c _NET_WM_ICON | sed 's/^_NET_WM_ICON = //')
  if [ "$got" = "$expected_icon" ]; then
    pass "$1: _NET_WM_ICON holds the packaged 48 x 48 icon"
  else
    fail "$1: _NET_WM_ICON differs from $icon: [${got:0:80}...]"
  fi
}

# The monitor on a closed loopback port: the window opens whatever the probes meet.
"$BUILD_DIR/trovik" -y 1000 "http://127.0.0.1:9/" >"$WORK/out" 2>"$WORK/err" </dev/null &
PID=$!
if wid=$(wait_window '^http://127\.0\.0\.1:9/ - trovik ' 30); then
  check_identity "monitor window" "$wid" "$PID"
  # A dock finds it by its class, as run.sh does.
  check_eq "monitor window: found by class Trovik" "$wid" "$(xdotool search --class '^Trovik$' | head -1)"
else
  fail "no monitor window"
fi
kill "$PID" 2>/dev/null
wait_exit "$PID" 10

open_dialog "dialog" && {
  check_identity "dialog" "$DIALOG" "$PID"
  keys Escape
  wait_exit "$PID" 20
}

# -I is refused with a message box captioned trovik.
"$BUILD_DIR/trovik" -I eth0 127.0.0.1 >"$WORK/out" 2>"$WORK/err" </dev/null &
PID=$!
if box=$(wait_window '^trovik$' 20); then
  check_identity "message box" "$box" "$PID"
  xdotool windowfocus --sync "$box" 2>/dev/null
  keys Return
else
  fail "no message box"
fi
check_exit "message box: status" 255 "$PID"
finish
