# The window of the Windows programs under Wine: title, class and client size for one and two
# targets; white bars drawn for trovik.exe (raw sockets, as root) and trovik-noadmin.exe (echo
# service) on 127.0.0.1, and for an http:// target against a local HTTP peer.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/wine.sh"
source "$SOURCE_DIR/tests/wine/suite.sh"
wine_suite_start

# Band rows 148..154 of a 155-pixel band: at -y 1000 (pixels per ms) every answered column is
# white there; some 250 columns are answered after 5 s at the default period.
check_bars() { # label wid band
  local counts white
  counts=$(client_counts "$2" 0 $((155 * $3 + 148)) 320 7)
  white=$(count_of white "$counts")
  [ "${white:-0}" -ge 700 ] && pass "$1: white bars in band $3 ($counts)" || fail "$1: no white bars in band $3 ($counts)"
}

check_window() { # label title client-size
  local wid
  if ! wid=$(window_id "$2" 30); then
    local state=running
    kill -0 "$PID" 2>/dev/null || { wait "$PID"; state="ended with status $?"; }
    fail "$1: no window titled [$2] (the program: $state)"
    return 1
  fi
  check_eq "$1: title (WM_NAME)" "WM_NAME(STRING) = \"$2\"" "$(xprop -id "$wid" WM_NAME)"
  check_eq "$1: window class" "MyClass" "$(read_window "$2" 5 | awk -F'\t' '$1 == "window" { print $2 }')"
  check_eq "$1: client size" "$3" "$(client_window "$wid" | cut -d' ' -f2)"
  WID=$wid
}

stop_exe() { kill "$PID" 2>/dev/null; wait "$PID" 2>/dev/null; }

if [ "$(id -u)" -eq 0 ]; then
  start_exe trovik.exe -y 1000 127.0.0.1
  if check_window "trovik.exe 127.0.0.1" "127.0.0.1 - trovik testbuild-60-gd961-dirty" 320x155; then
    sleep 5
    check_bars "trovik.exe 127.0.0.1" "$WID" 0
  fi
  stop_exe
else
  echo "SKIPPED part: trovik.exe on raw sockets needs root"
fi

start_exe trovik-noadmin.exe -y 1000 127.0.0.1
if check_window "trovik-noadmin.exe 127.0.0.1" "127.0.0.1 - trovik testbuild-60-gd961" 320x155; then
  sleep 5
  check_bars "trovik-noadmin.exe 127.0.0.1" "$WID" 0
fi
stop_exe

# Two targets: two bands, the first target names the window.
start_exe trovik-noadmin.exe -y 1000 -h 127.0.0.1 -h 127.0.0.2
if check_window "two targets" "127.0.0.1 - trovik testbuild-60-gd961" 320x310; then
  sleep 5
  check_bars "two targets" "$WID" 0
  check_bars "two targets" "$WID" 1
fi
stop_exe

start_exe trovik-noadmin.exe -t "own title" 127.0.0.1
check_window "-t own title" "own title" 320x155
stop_exe

python3 "$SOURCE_DIR/tests/wine/http_peer.py" "$WORK/http.count" >"$WORK/http.port" 2>"$WORK/http.err" &
kill_later $!
for i in $(seq 100); do [ -s "$WORK/http.port" ] && break; sleep 0.05; done
port=$(head -1 "$WORK/http.port")
start_exe trovik-noadmin.exe -y 1000 "http://127.0.0.1:$port/"
if check_window "http target" "http://127.0.0.1:$port/ - trovik testbuild-60-gd961" 320x155; then
  sleep 5
  check_bars "http target" "$WID" 0
  requests=$(cat "$WORK/http.count" 2>/dev/null)
  [ "${requests:-0}" -ge 100 ] && pass "http target: $requests HEAD requests in 5 s" || fail "http target: ${requests:-0} HEAD requests in 5 s"
fi
stop_exe
finish
