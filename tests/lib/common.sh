# Shared by the shell tests: sourced, never run. BUILD_DIR and SOURCE_DIR come from CTest.
set -u
: "${BUILD_DIR:?}" "${SOURCE_DIR:?}"
BUILD_WIN_DIR=${BUILD_WIN_DIR:-$SOURCE_DIR/build-win}
WORK=$(mktemp -d /tmp/trovik-test.XXXXXX)
CLEANUPS=()
cleanup_all() {
  # A name of its own: a cleanup that loops with i would otherwise move this loop (the echo
  # refusal test's cgroup removal skipped the cleanups before it, its namespace among them).
  local cleanup_index
  for ((cleanup_index = ${#CLEANUPS[@]} - 1; cleanup_index >= 0; cleanup_index--)); do
    eval "${CLEANUPS[$cleanup_index]}" >/dev/null 2>&1 || true
  done
  # Never through a mount point into another file system.
  rm -rf --one-file-system "$WORK"
}
trap cleanup_all EXIT
on_exit() { CLEANUPS+=("$1"); }
# Start time of process $1 in clock ticks since boot (field 22 of its stat), or nothing.
proc_start() { sed -E 's/^.*\) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20; }
kill_if_same() { # pid start [signal]
  [ -n "$2" ] && [ "$(proc_start "$1")" = "$2" ] && kill ${3:-} "$1"
}
# Kills process $1 (signal $2, default TERM) when the test ends, if it is still the same process:
# pids come round again within minutes on a busy machine (pid_max is often 32768, and every
# thread takes one), and a plain "kill PID" at the end could hit another test's X server.
kill_later() { # pid [signal]
  local start
  start=$(proc_start "$1")
  [ -z "$start" ] || on_exit "kill_if_same $1 $start ${2:-}"
}

FAILURES=0
fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
pass() { echo "ok: $*"; }
check_eq() { # name expected actual
  if [ "$2" == "$3" ]; then pass "$1"; else fail "$1: expected [$2] got [$3]"; fi
}
# at_least name value minimum / at_most name value maximum: integer or decimal comparisons.
at_least() { awk -v v="$2" -v m="$3" 'BEGIN { exit !(v != "" && v + 0 >= m + 0) }' && pass "$1 ($2 >= $3)" || fail "$1: $2, expected >= $3"; }
at_most() { awk -v v="$2" -v m="$3" 'BEGIN { exit !(v != "" && v + 0 <= m + 0) }' && pass "$1 ($2 <= $3)" || fail "$1: $2, expected <= $3"; }
finish() { [ "$FAILURES" -eq 0 ] && { echo "all passed"; exit 0; }; echo "$FAILURES failed"; exit 1; }
skip() { echo "SKIPPED: $*"; exit 77; }
need_root() { [ "$(id -u)" -eq 0 ] || skip "needs root ($*)"; }

# Starts a private Xvfb and exports DISPLAY. Xvfb picks a free display itself (-displayfd), so
# tests started at the same moment never share one.
start_xvfb() {
  local fifo=$WORK/xvfb.displayfd n="" i
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >"$WORK/xvfb.log" 2>&1 &
  local pid=$!
  kill_later $pid
  read -r -t 20 n <"$fifo" || true
  rm -f "$fifo"
  [ -n "$n" ] || { cat "$WORK/xvfb.log"; echo "cannot start Xvfb"; exit 1; }
  export DISPLAY=:$n
  for i in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "Xvfb on :$n does not answer"; exit 1
}

# Waits (up to $2 seconds, default 10) for a mapped window whose name matches $1; prints its
# id. The programs name their windows before the (sometimes slow) GL set-up and map them after
# it; an unmapped window can take no input focus, so keys sent to it would be lost.
wait_window() {
  # Bounded by the clock, not by a count of looks: on two loaded cores one xdotool search took
  # long enough that 20 s of looks outlasted the test's own time limit.
  local pattern=$1 id end=$((SECONDS + ${2:-10} + 1))
  while [ $SECONDS -lt $end ]; do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}

# What process $1 is doing, for a failure's message: each thread's name, state and kernel wait,
# and with gdb each thread's stack.
describe_process() { # pid
  [ -d "/proc/$1" ] || { echo "process $1 has ended"; return 0; }
  local t
  for t in /proc/"$1"/task/*; do
    echo "thread ${t##*/} $(cat "$t/comm" 2>/dev/null) $(sed -E 's/^.*\) ([A-Z]).*/\1/' "$t/stat" 2>/dev/null) $(cat "$t/wchan" 2>/dev/null)"
  done
  command -v gdb >/dev/null &&
    timeout 20 gdb -batch -nx -p "$1" -ex "thread apply all bt 15" 2>/dev/null | grep -E '^(Thread|#)'
  return 0
}

# False in the sanitizer job (scripts/sanitize.sh sets TROVIK_SANITIZER): there the programs run
# several times slower beside each other, so CPU and timing figures are printed, not bounded.
timing_bounded() { [ -z "${TROVIK_SANITIZER:-}" ]; }

# While process $1 runs (up to 30 s), waits for the message box captioned trovik and presses
# Enter on it.
answer_trovik_box() { # pid
  local i id
  for i in $(seq 300); do
    kill -0 "$1" 2>/dev/null || return 0
    id=$(xdotool search --onlyvisible --name '^trovik$' 2>/dev/null | head -1)
    if [ -n "$id" ]; then
      xdotool windowfocus --sync "$id" 2>/dev/null
      xdotool key --window "$id" Return 2>/dev/null
      return 0
    fi
    sleep 0.1
  done
}

# Waits (up to $2 seconds) for process $1, a child of this shell, to end; sets WAIT_STATUS to
# its exit status, or "running", and prints it. Call it in this shell, not inside $(...): a
# subshell cannot wait for its parent's children.
wait_status() {
  local pid=$1 limit=${2:-10} i
  WAIT_STATUS=running
  for i in $(seq $((limit * 20))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      WAIT_STATUS=$?
      break
    fi
    sleep 0.05
  done
  echo "$WAIT_STATUS"
}

# Pixels in the rightmost $2 columns of picture $1 that are not the colour most of them have:
# 0 where no text reaches the dialog's right edge, where the window would cut it.
right_edge_marks() { # picture columns
  convert "$1" ppm:- | python3 -c '
import sys
sys.path.insert(0, sys.argv[1])
from ppm import read_ppm
import collections
w, h, px = read_ppm("/dev/stdin")
n = int(sys.argv[2])
strip = collections.Counter(px(x, y) for y in range(h) for x in range(w - n, w))
print(sum(strip.values()) - strip.most_common(1)[0][1])' "$SOURCE_DIR/tests/lib" "$2"
}
