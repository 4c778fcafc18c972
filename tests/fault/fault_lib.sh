# Helpers of the fault tests; sourced after tests/lib/common.sh, never run.
FAULT_PROBE=$BUILD_DIR/tests/fault_probe
[ -x "$FAULT_PROBE" ] || { echo "no $FAULT_PROBE"; exit 1; }

# Starts fault_probe in the background (through the command prefix in $IN, e.g.
# "ip netns exec NAME", which keeps the process id), its output in $WORK/$1.out. Sets PID_<name>.
start_fault_probe() { # name args...
  local name=$1; shift
  ${IN:-} "$FAULT_PROBE" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" </dev/null &
  eval "PID_$name=$!"
  kill_later $!
}
# Waits until report t=$2 of $1 is complete (up to $3 s).
wait_fault_report() { # name t limit
  local i pid; eval "pid=\${PID_$1:-}"
  for i in $(seq $(($3 * 10))); do
    awk -v t="t=$2" '$1 == t { on = 1 } on && $0 == "end" { found = 1; exit } END { exit !found }' "$WORK/$1.out" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "no report t=$2 from $1:"; tail -n 20 "$WORK/$1.out" "$WORK/$1.err"
  return 1
}
# The latest complete report of $1 (or report t=$2), as its lines.
fault_report() { # name [t]
  awk -v t="${2:+t=$2}" '
    /^t=/ { if (t == "" || $1 == t) { block = $0 "\n"; on = 1 } else on = 0; next }
    on && $0 == "end" { last = block; on = 0; next }
    on { block = block $0 "\n" }
    END { printf "%s", last }' "$WORK/$1.out"
}
# A field of one host (or of the process line with host "-") in a report's lines.
fault_field() { # report-lines host key
  if [ "$2" = - ]; then
    sed -n "1s/.*\b$3=\([^ ]*\).*/\1/p" <<<"$1"
  else
    sed -n "s/^host=$2 .*\b$3=\([^ ]*\).*/\1/p" <<<"$1"
  fi
}

# The bottom pixel row of a window's first band, read column by column: prints
# "white=<columns> red=<columns> run=<columns> red_after=<columns>" for columns x0..x1-1 (bars
# grow up from the band's bottom: white for answered probes, red for waiting and lost ones);
# run ends at the first column past the six newest that is not white, red_after counts the red
# ones from there on; then the window's size and the row's colours, for a failure's report.
band_columns() { # window-id x0 x1 band-bottom-y (negative: counted up from the window's bottom)
  xwd -id "$1" -silent | convert xwd:- ppm:"$WORK/band.ppm" 2>/dev/null || { echo "white=-1 red=-1 run=-1 red_after=-1"; return; }
  python3 - "$WORK/band.ppm" "$2" "$3" "$4" "$SOURCE_DIR/tests/lib" <<'PY'
import sys
sys.path.insert(0, sys.argv[5])
from ppm import read_ppm
w, h, pixel = read_ppm(sys.argv[1])
x0, x1, y = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
y = y if y >= 0 else h + y  # from the window's bottom
px = lambda x: pixel(x, y)
cols = [px(x) for x in range(x0, min(x1, w))]
WHITE, RED = (255, 255, 255), (255, 0, 0)
# The newest few probes may still be on their way.
run = next((i for i, c in enumerate(cols) if c != WHITE and i >= 6), len(cols))
# The row as runs of colour (count x rrggbb), and the window's size: what a failure saw.
runs = []
for c in cols:
    if runs and runs[-1][1] == c:
        runs[-1][0] += 1
    else:
        runs.append([1, c])
row = " ".join(f"{n}x{r:02x}{g:02x}{b:02x}" for n, (r, g, b) in runs[:12])
print(f"white={sum(c == WHITE for c in cols)} red={sum(c == RED for c in cols)} run={run}"
      f" red_after={sum(c == RED for c in cols[run:])} size={w}x{h} row={row}")
PY
}
