# The start dialog under Xvfb, for the Linux and the Wine script: sourced after common.sh.
# The caller sets RUN (the command that starts the program without arguments), SUFFIX (what
# the default title adds to the target), TOLERANCE (pixels a picture may differ by: Wine's
# caret blinks), TYPE_LONG (1: a field takes 200 typed characters) and defines the hooks
# history_text, set_history, has_history, focus_extra_field, click_ping, click_close and
# end_restarted.

# A loopback address of this run's own, so the capture sees only its probes even when other
# runs of this test go on at the same time.
TARGET=127.$((RANDOM % 200 + 50)).$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1))
# 19 + 108 characters that make the 127 kept, then 73 beyond them.
KEPT_127="http://127.0.0.1:9/$(printf 'p%.0s' $(seq 108))"
TYPED_200="$KEPT_127$(printf 'q%.0s' $(seq 73))"

# Regular-expression form of a literal text, for xdotool search.
literal() { printf '%s' "$1" | sed 's/[][\.*^$+?(){}|/]/\\&/g'; }

window_size() { xdotool getwindowgeometry "$1" 2>/dev/null | awk '/Geometry/ {print $2}'; }
# Waits (up to $3 s) for a window named $1 whose size is not $2 (WxH); prints its id. A new
# connection may be given the window id of a window just destroyed, so ids do not tell.
wait_window_not_sized() {
  local pattern=$1 size=$2 limit=${3:-20} i id
  for i in $(seq $((limit * 10))); do
    for id in $(xdotool search --onlyvisible --name "$pattern" 2>/dev/null); do
      [ "$(window_size "$id")" != "$size" ] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

# wait_status of common.sh, with the status in STATUS.
wait_exit() {
  wait_status "$1" "${2:-20}" >/dev/null
  STATUS=$WAIT_STATUS
}
check_exit() { # name expected pid
  wait_exit "$3" 30
  check_eq "$1" "$2" "$STATUS"
}

# Starts the program without arguments and waits for its dialog: sets PID, DIALOG, DIALOG_SIZE.
open_dialog() { # case name
  $RUN >"$WORK/out" 2>"$WORK/err" </dev/null &
  PID=$!
  DIALOG=$(wait_window '^trovik$' 60) || { fail "$1: no dialog"; return 1; }
  xdotool windowfocus --sync "$DIALOG" 2>/dev/null
  sleep 0.5
  DIALOG_SIZE=$(window_size "$DIALOG")
}

keys() { xdotool key --delay 15 "$@"; }
type_text() { xdotool type --delay 15 "$1"; }
# Empties the focused field (at most 210 characters).
clear_field() {
  keys End
  # shellcheck disable=SC2046
  xdotool key --delay 2 $(printf 'BackSpace %.0s' $(seq 210))
}
# Tab once round the six controls, back to where the focus was.
tab_round() { keys Tab Tab Tab Tab Tab Tab; }

# The window's picture as it is on the screen.
shot() { # window file
  local x y w h
  sleep 0.2
  eval "$(xwininfo -id "$1" | awk -F: '/Absolute upper-left X/ {print "x=" $2} /Absolute upper-left Y/ {print "y=" $2}
    /Width/ {print "w=" $2} /Height/ {print "h=" $2}' | tr -d ' ')"
  xwd -root -silent | convert xwd:- -crop "${w}x${h}+${x}+${y}" +repage "$2"
}
# Pixels that differ between two pictures.
differing() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
check_same_picture() { # name a b
  local n
  n=$(differing "$2" "$3")
  if [ -n "$n" ] && [ "${n%.*}" -le "$TOLERANCE" ] 2>/dev/null; then pass "$1"; else fail "$1: $n pixels differ"; fi
}
check_other_picture() { # name a b
  local n
  n=$(differing "$2" "$3")
  if [ -n "$n" ] && [ "${n%.*}" -gt $((TOLERANCE + 20)) ] 2>/dev/null; then pass "$1"; else fail "$1: only $n pixels differ"; fi
}

# The monitor window titled target + SUFFIX appears; q in it ends the program with 0.
expect_monitor() { # case name, target
  local id
  if id=$(wait_window "^$(literal "$2$SUFFIX")\$" 60); then
    pass "$1: monitor titled [${2:0:40}...]"
    # A window just shown may not take keys yet (Wine): press again while it runs.
    local try
    for try in 1 2 3; do
      sleep 0.5
      xdotool windowfocus --sync "$id" 2>/dev/null
      keys q
      wait_exit "$PID" 10
      [ "$STATUS" != running ] && break
    done
    check_eq "$1: q ends with" 0 "$STATUS"
  else
    fail "$1: no monitor window titled [$2$SUFFIX]; windows: $(for w in $(xdotool search --name . 2>/dev/null); do
      xdotool getwindowname "$w"; done | tr '\n' '|'); stderr: $(tr '\n' '|' <"$WORK/err")"
    kill "$PID" 2>/dev/null
  fi
}

# The dialog is gone and the program ended with -1 without any message.
expect_closed() { # case name
  check_exit "$1: status" 255 "$PID"
  check_eq "$1: no message" "" "$(cat "$WORK/err")"
  wait_window_not_sized '^trovik$' "$DIALOG_SIZE" 1 >/dev/null && fail "$1: a box came up" || pass "$1: no box"
}

# Sends the close box's WM_DELETE_WINDOW, as a window manager does.
close_box() { python3 "$SOURCE_DIR/tests/lib/send_wm_delete.py" "$1"; }

# Mean gap between the captured probes, or "few:N".
mean_interval() { awk '$2 == "IP" {t[++n] = $1} END {if (n > 10) printf "%.4f", (t[n] - t[1]) / (n - 1); else print "few:" n}' "$1"; }

# --- First run: the fields hold an empty target, 0.02, 0 and nothing. The same picture
# comes back when an emptied dialog is typed into by hand; emptied, it looks different.
case_first_run() {
  open_dialog "first run" || return
  shot "$DIALOG" "$WORK/first.png"
  clear_field; keys Tab; clear_field; keys Tab; clear_field; keys Tab; clear_field
  keys Tab Tab Tab # Ping, Close, and round to the target field
  shot "$DIALOG" "$WORK/emptied.png"
  check_other_picture "first run: period and extra size were not empty" "$WORK/first.png" "$WORK/emptied.png"
  keys Tab; type_text "0.02"; keys Tab; type_text "0"; keys Tab Tab Tab Tab
  shot "$DIALOG" "$WORK/retyped.png"
  check_same_picture "first run: empty target, 0.02, 0, empty scaling" "$WORK/first.png" "$WORK/retyped.png"

  # Ping with the empty target: the usage box, then -1; nothing is remembered.
  keys Return
  local box
  if box=$(wait_window_not_sized '^trovik$' "$DIALOG_SIZE" 30); then
    pass "empty target: a box captioned trovik"
    xdotool windowfocus --sync "$box" 2>/dev/null
    keys Return
  else
    fail "empty target: no usage box"
  fi
  check_exit "empty target: status" 255 "$PID"
  has_history && fail "empty target: a history was written" || pass "empty target: no history"
}

# --- Typing a target and Enter opens the monitor with that target; it is remembered.
case_typed_target() {
  open_dialog "typed target" || return
  type_text "$TARGET"
  keys Return
  expect_monitor "typed target" "$TARGET"
  check_eq "typed target: history" "$TARGET" "$(history_text)"
}

# --- The next start shows that target (the same picture as the field typed by hand, and
# after the editing keys went over it), and Alt+P accepts it as it stands.
case_next_start() {
  open_dialog "next start" || return
  shot "$DIALOG" "$WORK/remembered.png"
  # Take the last-but-one character out and put it back, then the first.
  keys End Left BackSpace; type_text "${TARGET: -2:1}"
  keys Home Delete; type_text 1; keys Right Left End
  tab_round
  shot "$DIALOG" "$WORK/edited.png"
  check_same_picture "next start: edited back to the same text" "$WORK/remembered.png" "$WORK/edited.png"
  clear_field; type_text "$TARGET"; tab_round
  shot "$DIALOG" "$WORK/typed.png"
  check_same_picture "next start: the target field shows $TARGET" "$WORK/remembered.png" "$WORK/typed.png"
  clear_field; type_text "elsewhere"; tab_round
  shot "$DIALOG" "$WORK/elsewhere.png"
  check_other_picture "next start: another target looks different" "$WORK/remembered.png" "$WORK/elsewhere.png"
  clear_field; type_text "$TARGET"
  keys alt+p
  expect_monitor "next start" "$TARGET"
}

# --- The period emptied and extra size 64: the extra size after the empty field is ignored,
# so the probes go out every 0.02 s with the 12 bytes of pattern and cycle alone.
case_period_emptied() {
  open_dialog "period emptied" || return
  focus_extra_field
  clear_field; type_text 64
  keys shift+Tab; clear_field
  tcpdump -i lo -nn -tt -l "icmp[icmptype] == icmp-echo and dst host $TARGET" >"$WORK/capture" 2>"$WORK/tcpdump.err" &
  local dump=$! i
  for i in $(seq 100); do grep -q "listening on" "$WORK/tcpdump.err" && break; sleep 0.05; done
  keys Return
  wait_window "^$(literal "$TARGET$SUFFIX")\$" 60 >/dev/null && sleep 3
  kill "$dump"
  wait_exit "$dump" 10
  check_eq "period emptied: ICMP length of every probe (8 + 12)" "length 20 " \
    "$(grep -o 'length [0-9]*' "$WORK/capture" | sort -u | tr '\n' ' ')"
  # A period of 0 would flood; 64 extra bytes would show as length 84.
  local interval
  interval=$(mean_interval "$WORK/capture")
  if awk -v i="$interval" 'BEGIN {exit !(i + 0 >= 0.015 && i + 0 <= 0.08)}'; then
    pass "period emptied: probes every $interval s"
  else
    fail "period emptied: mean interval $interval s, expected about 0.02"
  fi
  expect_monitor "period emptied" "$TARGET"
}

# --- A 200-character target, typed (where the field takes that many: TYPE_LONG=1) or
# remembered from before: 127 characters are the target of the run and the remembered one.
case_long_target() {
  local how
  for how in typed remembered; do
    [ $how = typed ] && [ "$TYPE_LONG" != 1 ] && continue
    [ $how = remembered ] && set_history "$TYPED_200"
    open_dialog "long target $how" || continue
    [ $how = typed ] && { clear_field; type_text "$TYPED_200"; }
    click_ping
    expect_monitor "long target $how" "$KEPT_127"
    check_eq "long target $how: history cut to 127" "$KEPT_127" "$(history_text)"
  done
}

# --- Escape, the close box, Alt+C and the Close button end with -1 and leave the history be.
case_closing() {
  local how
  for how in Escape "close box" alt+c "Close button"; do
    open_dialog "$how" || continue
    clear_field; type_text "not.remembered"
    case $how in
    "close box") close_box "$DIALOG" ;;
    "Close button") click_close ;;
    *) keys "$how" ;;
    esac
    expect_closed "$how"
    check_eq "$how: history kept" "$KEPT_127" "$(history_text)"
  done
}

# --- Restart (key r) of a program that took its parameters from the dialog asks again.
case_restart() {
  set_history "$TARGET"
  open_dialog "restart" || return
  keys Return
  local monitor again i
  if ! monitor=$(wait_window "^$(literal "$TARGET$SUFFIX")\$" 60); then
    fail "restart: no monitor"
    kill "$PID" 2>/dev/null
    return
  fi
  local try
  for try in 1 2 3; do
    sleep 0.5
    xdotool windowfocus --sync "$monitor" 2>/dev/null
    keys r
    wait_exit "$PID" 10
    [ "$STATUS" != running ] && break
  done
  check_eq "restart: the old program ends with" 0 "$STATUS"
  if again=$(wait_window '^trovik$' 60); then
    pass "restart: the dialog is shown again"
    on_exit end_restarted
    sleep 0.5
    xdotool windowfocus --sync "$again" 2>/dev/null
    keys Escape
    for i in $(seq 100); do xdotool search --name '^trovik$' >/dev/null 2>&1 || break; sleep 0.1; done
    xdotool search --name '^trovik$' >/dev/null 2>&1 && fail "restart: the new dialog stays" || pass "restart: Escape ends the new one"
  else
    fail "restart: no dialog after r"
  fi
}

run_dialog_cases() {
  case_first_run
  case_typed_target
  case_next_start
  case_period_emptied
  case_long_target
  case_closing
  case_restart
}
