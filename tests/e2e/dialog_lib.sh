# The start dialog under Xvfb, for the Linux and the Wine script: sourced after common.sh.
# The caller sets RUN (the command that starts the program without arguments) and SUFFIX
# (what the default title adds to the target).

# Regular-expression form of a literal text, for xdotool search.
literal() { printf '%s' "$1" | sed 's/[][\.*^$+?(){}|/]/\\&/g'; }

# Waits (up to $3 s) for a window named $1 whose size is not $2 (WxH); prints its id. A new
# connection may be given the window id of a window just destroyed, so ids do not tell.
wait_window_not_sized() {
  local pattern=$1 size=$2 limit=${3:-20} i id
  for i in $(seq $((limit * 10))); do
    for id in $(xdotool search --name "$pattern" 2>/dev/null); do
      [ "$(window_size "$id")" != "$size" ] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
window_size() { xdotool getwindowgeometry "$1" 2>/dev/null | awk '/Geometry/ {print $2}'; }

# Starts the program without arguments and waits for its dialog: sets PID and DIALOG.
open_dialog() { # case name
  $RUN >"$WORK/out" 2>"$WORK/err" </dev/null &
  PID=$!
  DIALOG=$(wait_window '^trovik$' 40) || { fail "$1: no dialog"; return 1; }
  xdotool windowfocus --sync "$DIALOG" 2>/dev/null
  sleep 0.3
}

# Waits (up to $2 s) for process $1 to end and puts its exit status, or "running", in STATUS.
# In this shell, not in a $(...) subshell: a subshell cannot collect a process that ends after
# it was forked, and wait then yields -1.
wait_exit() {
  local pid=$1 limit=${2:-20} i
  for i in $(seq $((limit * 20))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then STATUS=running; else wait "$pid"; STATUS=$?; fi
}
check_exit() { # name expected pid
  wait_exit "$3" 20
  check_eq "$1" "$2" "$STATUS"
}

keys() { xdotool key --delay 15 "$@"; }
type_text() { xdotool type --delay 15 "$1"; }
# Empties the focused field (at most 210 characters).
clear_field() {
  keys End
  # shellcheck disable=SC2046
  xdotool key --delay 2 $(printf 'BackSpace %.0s' $(seq 210))
}

# The window's picture as it is on the screen.
shot() { # window file
  local x y w h
  eval "$(xwininfo -id "$1" | awk -F: '/Absolute upper-left X/ {print "x=" $2} /Absolute upper-left Y/ {print "y=" $2}
    /Width/ {print "w=" $2} /Height/ {print "h=" $2}' | tr -d ' ')"
  xwd -root -silent | convert xwd:- -crop "${w}x${h}+${x}+${y}" +repage "$2"
}
# Pixels that differ between two pictures.
differing() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
# Two pictures the same up to $4 pixels (a blinking caret).
check_same_picture() { # name a b tolerance
  local n
  n=$(differing "$2" "$3")
  if [ -n "$n" ] && [ "${n%.*}" -le "$4" ] 2>/dev/null; then pass "$1"; else fail "$1: $n pixels differ"; fi
}
check_other_picture() { # name a b tolerance
  local n
  n=$(differing "$2" "$3")
  if [ -n "$n" ] && [ "${n%.*}" -gt "$4" ] 2>/dev/null; then pass "$1"; else fail "$1: only $n pixels differ"; fi
}

# The monitor window titled target + SUFFIX appears; q in it ends the program with 0.
expect_monitor() { # case name, target
  local id
  if id=$(wait_window "^$(literal "$2$SUFFIX")\$" 40); then
    pass "$1: monitor titled [${2:0:40}...]"
    xdotool windowfocus --sync "$id" 2>/dev/null
    keys q
    check_exit "$1: q ends with" 0 "$PID"
  else
    fail "$1: no monitor window titled [$2$SUFFIX]; windows: $(for w in $(xdotool search --name . 2>/dev/null); do
      xdotool getwindowname "$w"; done | tr '\n' '|')"
    kill "$PID" 2>/dev/null
  fi
}

# The dialog is gone and the program ended with -1 without any message.
expect_closed() { # case name
  check_exit "$1: status" 255 "$PID"
  check_eq "$1: no message" "" "$(cat "$WORK/err")"
}

# Sends the close box's WM_DELETE_WINDOW, as a window manager does.
close_box() { python3 "$SOURCE_DIR/tests/e2e/dialog_close_box.py" "$1"; }

# 19 + 108 characters that make the 127 kept, then 73 beyond them.
KEPT_127="http://127.0.0.1:9/$(printf 'p%.0s' $(seq 108))"
TYPED_200="$KEPT_127$(printf 'q%.0s' $(seq 73))"
