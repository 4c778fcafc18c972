# The start dialog of trovik on Linux under Xvfb: what it shows, what its keys, buttons and
# mouse clicks do, what the run and the remembered target (a file) become.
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
TYPE_LONG=1
TOLERANCE=0

history_text() { cat "$HISTORY" 2>/dev/null; }
set_history() { printf '%s' "$1" >"$HISTORY"; }
has_history() { [ -e "$HISTORY" ]; }
# Client coordinates: 2 pixels per dialog unit.
focus_extra_field() { xdotool mousemove --window "$DIALOG" 100 102 click 1; }
click_ping() { xdotool mousemove --window "$DIALOG" 150 170 click 1; }
click_close() { xdotool mousemove --window "$DIALOG" 450 170 click 1; }
# The restarted program is no child of ours: find it by its program and this test's HOME.
end_restarted() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$BUILD_DIR/trovik" ] || continue
    tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qx "HOME=$HOME" && kill "${p#/proc/}"
  done
}

# Without a display there is no dialog: as with an empty command line, the usage and -1.
env -u DISPLAY "$BUILD_DIR/trovik" >"$WORK/out" 2>"$WORK/err" </dev/null
check_eq "no display: status" 255 "$?"
check_eq "no display: usage" "trovik testbuild-60-gd961-dirty Usage: trovik [host] [period] [extra size] [y-axis scaling] [window title]" \
  "$(head -1 "$WORK/err")"
has_history && fail "no display: a history was written" || pass "no display: no history"

# The template's 395 x 100 dialog units at 2 pixels each; no label reaches the right edge.
open_dialog "size" && {
  check_eq "dialog client size" "790x200" "$DIALOG_SIZE"
  shot "$DIALOG" "$WORK/labels.png"
  check_eq "labels whole: no text in the right 10 columns" 0 "$(right_edge_marks "$WORK/labels.png" 10)"
  keys Escape
  wait_exit "$PID" 20
}
run_dialog_cases

# Alt+P Ping, Enter on the Close button, Space on Ping: the focused button is the one pressed.
printf '%s' "$TARGET" >"$HISTORY"
open_dialog "Enter on Close" && {
  keys Tab Tab Tab Tab Tab Return
  expect_closed "Enter on Close"
}
open_dialog "Space on Ping" && {
  keys Tab Tab Tab Tab space
  expect_monitor "Space on Ping" "$TARGET"
}
finish
