# The start dialog of trovik on Linux under Xvfb: what it shows, what its keys and buttons
# do, what the run and the remembered target become.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/e2e/dialog_lib.sh"
need_root "trovik's raw ICMP socket and the packet capture"
command -v tcpdump >/dev/null || skip "tcpdump is not installed"
start_xvfb
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config
mkdir -p "$HOME"
HISTORY=$XDG_CONFIG_HOME/trovik/history
RUN="$BUILD_DIR/trovik"
SUFFIX=" - trovik testbuild-60-gd961-dirty"
TARGET=127.83.4.2 # a loopback address of this test's own, so the capture sees only its probes

# The restarted program is no child of ours: find it by its program and this test's HOME.
end_restarted() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$BUILD_DIR/trovik" ] || continue
    tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qx "HOME=$HOME" && kill "${p#/proc/}"
  done
}

# --- First run: the fields hold an empty target, 0.02, 0 and nothing. The same picture
# comes back when an emptied dialog is typed into by hand; emptied, it looks different.
open_dialog "first run" && {
  check_eq "first run: dialog size" "680x200" "$(window_size "$DIALOG")"
  shot "$DIALOG" "$WORK/first.png"
  clear_field; keys Tab; clear_field; keys Tab; clear_field; keys Tab; clear_field
  keys Tab Tab Tab # Ping, Close, and round to the target field
  shot "$DIALOG" "$WORK/emptied.png"
  check_other_picture "first run: period and extra size were not empty" "$WORK/first.png" "$WORK/emptied.png" 20
  keys Tab; type_text "0.02"; keys Tab; type_text "0"; keys Tab Tab Tab Tab
  shot "$DIALOG" "$WORK/retyped.png"
  check_same_picture "first run: empty target, 0.02, 0, empty scaling" "$WORK/first.png" "$WORK/retyped.png" 0

  # --- Ping with the empty target: the usage box, then -1; nothing is remembered.
  keys Return
  if box=$(wait_window_not_sized '^trovik$' 680x200 20); then
    pass "empty target: a box captioned trovik"
    xdotool windowfocus --sync "$box" 2>/dev/null
    keys Return
  else
    fail "empty target: no usage box"
  fi
  check_exit "empty target: status" 255 "$PID"
  check_eq "empty target: usage text" "trovik testbuild-60-gd961-dirty Usage: trovik [host] [period] [extra size] [y-axis scaling] [window title]" \
    "$(head -1 "$WORK/err")"
  [ -e "$HISTORY" ] && fail "empty target: a history was written" || pass "empty target: no history"
}

# --- Typing a target and Enter opens the monitor with that target; it is remembered.
open_dialog "typed target" && {
  type_text "$TARGET"
  keys Return
  expect_monitor "typed target" "$TARGET"
  check_eq "typed target: history" "$TARGET" "$(cat "$HISTORY" 2>/dev/null)"
}

# --- The next start shows that target (the same picture as the field typed by hand after the
# editing keys went over it), and Alt+P accepts it as it stands.
open_dialog "next start" && {
  shot "$DIALOG" "$WORK/remembered.png"
  keys End Left Left BackSpace; type_text 4 # 127.83..2 and back
  keys Home Delete; type_text 1; keys Right Left End
  shot "$DIALOG" "$WORK/edited.png"
  check_same_picture "next start: edited back to the same text" "$WORK/remembered.png" "$WORK/edited.png" 0
  clear_field; type_text "$TARGET"
  shot "$DIALOG" "$WORK/typed.png"
  check_same_picture "next start: the target field shows $TARGET" "$WORK/remembered.png" "$WORK/typed.png" 0
  keys alt+p
  expect_monitor "next start" "$TARGET"
}

# --- The period emptied and extra size 64: the extra size after the empty field is ignored,
# so the probes go out every 0.02 s with the 12 bytes of pattern and cycle alone.
open_dialog "period emptied" && {
  xdotool mousemove --window "$DIALOG" 100 102 click 1 # the extra-size field
  clear_field; type_text 64
  keys shift+Tab; clear_field
  tcpdump -i lo -nn -tt -l "icmp[icmptype] == icmp-echo and dst host $TARGET" >"$WORK/capture" 2>"$WORK/tcpdump.err" &
  dump=$!
  for i in $(seq 100); do grep -q "listening on" "$WORK/tcpdump.err" && break; sleep 0.05; done
  keys Return
  if wait_window "^$(literal "$TARGET$SUFFIX")\$" 40 >/dev/null; then
    sleep 3
  fi
  kill "$dump"; wait "$dump" 2>/dev/null
  sizes=$(grep -o 'length [0-9]*' "$WORK/capture" | sort -u | tr '\n' ' ')
  check_eq "period emptied: ICMP length of every probe (8 + 12)" "length 20 " "$sizes"
  # Mean gap over the run; a period of 0 would flood, 64 bytes would show as length 84.
  interval=$(awk '$2 == "IP" {t[++n] = $1} END {if (n > 10) printf "%.4f", (t[n] - t[1]) / (n - 1); else print "few:" n}' "$WORK/capture")
  if awk -v i="$interval" 'BEGIN {exit !(i + 0 >= 0.015 && i + 0 <= 0.08)}'; then
    pass "period emptied: probes every $interval s"
  else
    fail "period emptied: mean interval $interval s, expected about 0.02"
  fi
  expect_monitor "period emptied" "$TARGET"
}

# --- 200 characters typed: 127 of them are the target of the run and the remembered one.
open_dialog "long target" && {
  clear_field; type_text "$TYPED_200"
  xdotool mousemove --window "$DIALOG" 150 170 click 1 # Ping
  expect_monitor "long target" "$KEPT_127"
  check_eq "long target: history cut to 127" "$KEPT_127" "$(cat "$HISTORY" 2>/dev/null)"
}

# --- Escape, the close box, Alt+C and the Close button end with -1 and leave the history be.
for how in Escape "close box" alt+c "Close button"; do
  open_dialog "$how" || continue
  clear_field; type_text "not.remembered"
  case $how in
  "close box") close_box "$DIALOG" ;;
  "Close button") xdotool mousemove --window "$DIALOG" 450 170 click 1 ;;
  *) keys "$how" ;;
  esac
  expect_closed "$how"
  check_eq "$how: history kept" "$KEPT_127" "$(cat "$HISTORY" 2>/dev/null)"
done

# --- Restart (key r) of a program that took its parameters from the dialog asks again.
printf '%s' "$TARGET" >"$HISTORY"
open_dialog "restart" && {
  keys Return
  if monitor=$(wait_window "^$(literal "$TARGET$SUFFIX")\$" 40); then
    xdotool windowfocus --sync "$monitor" 2>/dev/null
    keys r
    check_exit "restart: the old program ends with" 0 "$PID"
    if again=$(wait_window '^trovik$' 40); then
      pass "restart: the dialog is shown again"
      on_exit end_restarted
      xdotool windowfocus --sync "$again" 2>/dev/null
      keys Escape
      for i in $(seq 100); do xdotool search --name '^trovik$' >/dev/null 2>&1 || break; sleep 0.1; done
      xdotool search --name '^trovik$' >/dev/null 2>&1 && fail "restart: the new dialog stays" || pass "restart: Escape ends the new one"
    else
      fail "restart: no dialog after r"
    fi
  else
    fail "restart: no monitor"
    kill "$PID" 2>/dev/null
  fi
}
finish
