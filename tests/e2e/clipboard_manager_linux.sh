# What was copied in the Linux start dialog outlives it when a clipboard manager runs: the
# dialog hands CLIPBOARD over as it closes (SAVE_TARGETS), to a manager of the tests' own that
# keeps the text (target by target, or with MULTIPLE), refuses, or never answers; a manager
# that never answers holds the program up only briefly. A dialog that no longer owns CLIPBOARD
# asks for nothing. Then Xfce's settings daemon as the manager.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/e2e/dialog_lib.sh"
command -v xclip >/dev/null || skip "xclip is not installed"
# Debian's python3-xlib, for whichever python3 comes first on PATH or the system's own.
PYTHON_XLIB=""
for p in python3 /usr/bin/python3; do
  "$p" -c 'import Xlib' 2>/dev/null && { PYTHON_XLIB=$p; break; }
done
[ -n "$PYTHON_XLIB" ] || skip "python3-xlib is not installed"
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1 HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME/trovik"
RUN=$BUILD_DIR/trovik
SUFFIX=" - trovik testbuild-60-gd961-dirty"
# An http:// target on a closed loopback port: the monitor opens without raw sockets.
TARGET=http://127.0.0.1:9/kept

# Starts a manager in mode $1 with its log in $WORK/manager.log; MANAGER_PID. The one before
# is ended first: only one can own CLIPBOARD_MANAGER.
start_manager() { # mode
  [ -n "${MANAGER_PID:-}" ] && { kill "$MANAGER_PID" 2>/dev/null; wait "$MANAGER_PID" 2>/dev/null; }
  rm -f "$WORK/manager.log" "$WORK/manager.out"
  : >"$WORK/manager.log"
  "$PYTHON_XLIB" "$SOURCE_DIR/tests/lib/clipboard_manager.py" "$1" "$WORK/manager.log" >"$WORK/manager.out" 2>&1 &
  MANAGER_PID=$!
  kill_later $MANAGER_PID
  local i
  for i in $(seq 100); do
    grep -q ready "$WORK/manager.out" && return 0
    sleep 0.05
  done
  fail "manager $1 does not start: $(cat "$WORK/manager.out")"
}
clip_out() { timeout 5 xclip -o -selection clipboard "$@" 2>/dev/null; }
# Seconds from now (as date +%s.%N) to the end of process $1, which must end with $2.
timed_exit() { # name pid status since
  wait_exit "$2" 30
  check_eq "$1: the program ends with" "$3" "$STATUS"
  echo "figure: $1: the program ended $(awk -v a="$4" -v b="$(date +%s.%N)" 'BEGIN {printf "%.2f", b - a}') s after the key"
}

# --- A manager that keeps the text, target by target: after Escape the text is still on the
# clipboard, in both forms the dialog offered (a character beyond ASCII as UTF-8 and Latin-1).
E_UTF8=$(printf '\xc3\xa9') E_LATIN1=$(printf '\xe9') E_REPLACED=$(printf '\xef\xbf\xbd')
start_manager keep
open_dialog "keep" && {
  type_text "kept.exampl"
  "$PYTHON_XLIB" "$SOURCE_DIR/tests/lib/press_key.py" eacute # xdotool may lose it: see there
  keys ctrl+a ctrl+c
  since=$(date +%s.%N)
  keys Escape
  timed_exit "keep" "$PID" 255 "$since"
  check_eq "keep: the manager kept both forms" "kept STRING kept.exampl$E_REPLACED|kept UTF8_STRING kept.exampl$E_UTF8|" \
    "$(grep kept "$WORK/manager.log" | sort | tr '\n' '|')"
  check_eq "keep: the clipboard after the program" "kept.exampl$E_UTF8" "$(clip_out)"
  check_eq "keep: as STRING" "kept.exampl$E_LATIN1" "$(clip_out -t STRING)"
}

# --- With MULTIPLE, and a copy of the target that the monitor then runs: the text is handed
# over when the dialog gives way to the monitor, and outlives the program.
start_manager multiple
open_dialog "multiple" && {
  type_text "$TARGET"
  keys ctrl+a ctrl+c Return
  expect_monitor "multiple" "$TARGET"
  check_eq "multiple: the manager kept both forms" "kept STRING $TARGET|kept UTF8_STRING $TARGET|" \
    "$(grep kept "$WORK/manager.log" | sort | tr '\n' '|')"
  check_eq "multiple: the clipboard after the program" "$TARGET" "$(clip_out)"
}

# --- A manager that refuses, one that never answers: the program goes on, the text is gone.
for mode in refuse silent; do
  start_manager $mode
  open_dialog "$mode" || continue
  type_text "lost.example"
  keys ctrl+a ctrl+c
  since=$(date +%s.%N)
  keys Escape
  timed_exit "$mode" "$PID" 255 "$since"
  check_eq "$mode: the manager was asked" "asked" "$(head -1 "$WORK/manager.log")"
  check_eq "$mode: nothing on the clipboard" "" "$(clip_out)"
done

# --- Another client took CLIPBOARD after the copy: the dialog owns nothing to hand over.
start_manager keep
open_dialog "not owned" && {
  type_text "mine.example"
  keys ctrl+a ctrl+c
  for i in $(seq 50); do [ "$(clip_out)" = mine.example ] && break; sleep 0.1; done
  printf 'theirs.example' | xclip -selection clipboard -quiet >/dev/null 2>&1 &
  kill_later $!
  for i in $(seq 50); do [ "$(clip_out)" = theirs.example ] && break; sleep 0.1; done
  keys Escape
  check_exit "not owned: the program ends with" 255 "$PID"
  check_eq "not owned: the manager was not asked" "" "$(cat "$WORK/manager.log")"
  check_eq "not owned: the clipboard is the other client's" "theirs.example" "$(clip_out)"
}

# --- A real manager: Xfce's settings daemon (its clipboard manager), on a session bus of its
# own; it keeps nothing of a dialog that does not hand over, so this case fails without it.
if command -v xfsettingsd >/dev/null && command -v dbus-run-session >/dev/null; then
  [ -n "${MANAGER_PID:-}" ] && { kill "$MANAGER_PID" 2>/dev/null; wait "$MANAGER_PID" 2>/dev/null; }
  mkdir -p "$WORK/xfce"
  # No accessibility bus: nothing started beside the daemon but its settings store.
  NO_AT_BRIDGE=1 XDG_CONFIG_HOME=$WORK/xfce XDG_CACHE_HOME=$WORK/xfce XDG_DATA_HOME=$WORK/xfce \
    dbus-run-session -- xfsettingsd --disable-wm-check >"$WORK/xfsettingsd.log" 2>&1 &
  SESSION_PID=$!
  kill_later $SESSION_PID
  manager_owner() {
    "$PYTHON_XLIB" -c 'from Xlib import display; d = display.Display(); print(d.get_selection_owner(d.intern_atom("CLIPBOARD_MANAGER")).id)'
  }
  for i in $(seq 300); do [ "$(manager_owner)" != 0 ] && break; sleep 0.1; done
  # Ending the daemon ends its session and bus.
  DAEMON_PID=$(pgrep -P "$SESSION_PID" -x xfsettingsd)
  [ -n "$DAEMON_PID" ] && kill_later "$DAEMON_PID"
  if [ "$(manager_owner)" = 0 ]; then
    fail "xfsettingsd owns no CLIPBOARD_MANAGER: $(tr '\n' '|' <"$WORK/xfsettingsd.log")"
  elif open_dialog "xfsettingsd"; then
    keys ctrl+a BackSpace
    type_text "xfce.example"
    keys ctrl+a ctrl+c
    since=$(date +%s.%N)
    keys Escape
    timed_exit "xfsettingsd" "$PID" 255 "$since"
    check_eq "xfsettingsd: the clipboard after the program" "xfce.example" "$(clip_out)"
  fi
  [ -n "$DAEMON_PID" ] && kill "$DAEMON_PID"
  for i in $(seq 50); do kill -0 "$SESSION_PID" 2>/dev/null || break; sleep 0.1; done
else
  echo "xfsettingsd or dbus-run-session missing: no case with a real manager"
fi
finish
