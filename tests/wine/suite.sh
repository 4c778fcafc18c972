# The Wine suite's helpers: sourced after tests/lib/common.sh and tests/lib/wine.sh.
#   wine_suite_start          Xvfb, a fresh prefix and its server kept, the wintext.exe reader; the
#                             prefix warmed up
#   start_exe EXE ARGS...     starts a Windows program; PID = its process (its status is the program's)
#   read_window CAPTION [S]   wintext.exe's view of that window (first line: class and caption);
#                             its status is the reader's (1: no such window in time)
#   box_text CAPTION [S]      the text of the message box with that caption, line breaks as \n
#   window_id TITLE [S]       the X window of the top-level window with exactly that title
#   client_window WID         "ID WxH" of its client area (Wine gives a GL client its own X child)
#   client_counts WID X Y W H colour counts in that rectangle of the client area (window_pixels.py)
#   press WID KEY...          focuses the window and sends the keys with xdotool
WINTEXT=$WORK/wintext.exe
PIXELS=$SOURCE_DIR/tests/wine/window_pixels.py

# Xvfb picks a free display itself (-displayfd): tests that start at the same moment never
# share a server, so no key or window of one reaches another.
start_own_xvfb() {
  local i
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  local pid=$!
  kill_later $pid
  for i in $(seq 200); do
    [ -s "$WORK/display" ] && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.05
  done
  [ -s "$WORK/display" ] || { cat "$WORK/xvfb.log"; echo "cannot start Xvfb"; exit 1; }
  export DISPLAY=:$(head -1 "$WORK/display")
}

wine_suite_start() {
  command -v x86_64-w64-mingw32-gcc >/dev/null || skip "no mingw-w64 compiler for the wintext.exe reader"
  start_own_xvfb
  setup_wine
  keep_wineserver
  x86_64-w64-mingw32-gcc -O1 -o "$WINTEXT" "$SOURCE_DIR/tests/wine/wintext.c" -luser32 -lgdi32 \
    || { fail "cannot build wintext.exe"; finish; }
  # The first program in a new prefix waits for the prefix to be made (some 10 s).
  wine "$WINTEXT" "no such window" 0 >/dev/null 2>&1
}

start_exe() {
  local exe=$1; shift
  wine "$BUILD_WIN_DIR/$exe" "$@" >>"$WORK/wine.out" 2>&1 &
  PID=$!
}

# Its status is wintext.exe's; what Wine said on standard error is kept in $WORK/wintext.err.
read_window() {
  wine "$WINTEXT" "$1" "${2:-30}" 2>>"$WORK/wintext.err" | tr -d '\r'
  return "${PIPESTATUS[0]}"
}

box_text() {
  read_window "$1" "${2:-30}" | awk -F'\t' '$1 == "65535" && $2 == "Static" { print $5 }'
}

# Exact title match: xdotool takes a regular expression, so the title's own characters are escaped.
window_id() {
  local pattern
  pattern=$(printf '%s' "$1" | sed 's/[][\.*^$()+?{}|]/\\&/g')
  wait_window "^$pattern\$" "${2:-30}"
}

client_window() {
  xwininfo -id "$1" -tree | awk '/^ +0x[0-9a-f]+ / && $0 ~ /[0-9]+x[0-9]+\+/ {
    for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, g, "+"); print $1, g[1]; exit } }'
}

client_counts() { # wid x y w h
  local child
  child=$(client_window "$1" | cut -d' ' -f1)
  [ -n "$child" ] || { echo "no client window"; return 1; }
  xwd -silent -id "$child" >"$WORK/client.xwd" 2>/dev/null || { echo "no dump"; return 1; }
  python3 "$PIXELS" "$WORK/client.xwd" "$2" "$3" "$4" "$5"
}

count_of() { # name counts-line
  local v=${2#*" $1="}
  echo "${v%% *}"
}

press() {
  local wid=$1; shift
  xdotool windowfocus --sync "$wid" 2>/dev/null
  xdotool key "$@"
}

# Waits up to $2 seconds (default 30) for process $1 in this shell (not in a command
# substitution, whose subshell cannot wait for its parent's children); sets STATUS to the exit
# status, or to "running".
wait_exit() {
  local pid=$1 limit=${2:-30} i
  STATUS=running
  for i in $(seq $((limit * 20))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && return 0
  wait "$pid"
  STATUS=$?
}
