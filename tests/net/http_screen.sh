# The real program's window for HTTP targets on Debian's nginx: a missing page shows its status
# on the host line ("Host: http://127.0.0.1:PORT/missing  [404 Not Found]", compared pixel for
# pixel with the same text drawn by text_picture), and a target with a 2000-character path
# leaves every line of its statistics in place (the labels as in the short target's band).
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/http_servers.sh"
for t in Xvfb xdotool xwd convert python3; do command -v $t >/dev/null || skip "$t is not installed"; done
missing=$(http_server_missing nginx)
[ -z "$missing" ] || skip "$missing is not installed (scripts/install-deps.sh test)"
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
start_http_server nginx || exit 1
target=http://127.0.0.1:$SERVER_PORT/missing
long=http://127.0.0.1:$SERVER_PORT/$(printf 'p%.0s' $(seq 1999))
# A tiny fixed scale keeps the bars out of the text rows.
"$BUILD_DIR/trovik" -h "$target" -h "$long" -y 0.001 -t "http screen" >/dev/null 2>&1 &
pid=$!
kill_later $pid -9
wid=$(wait_window "^http screen\$" 20) || { fail "no window"; finish; }
xdotool windowsize "$wid" 640 310
"$BUILD_DIR/tests/text_picture" 640 155 "$WORK/reference.ppm" "                  Host: $target  [404 Not Found]" ||
  { fail "no reference picture"; finish; }

# Compares, until they agree or 15 s pass: the host line from its "Host:" on (x from 118: 18
# cells of 6 pixels after the 10-pixel margin) with the reference, and the labels of the six
# lines (x 8..40) of the two bands.
compare() {
  python3 - "$1" "$WORK/reference.ppm" "$SOURCE_DIR/tests/lib" <<'PY'
import sys
sys.path.insert(0, sys.argv[3])
from ppm import read_ppm
w, h, shot = read_ppm(sys.argv[1])
rw, rh, ref = read_ppm(sys.argv[2])
WHITE = (255, 255, 255)
white = lambda px, x0, y0, x1, y1, dy=0: {(x, y) for y in range(y0, y1) for x in range(x0, x1) if px(x, y + dy) == WHITE}
host = white(shot, 118, 0, 640, 30)
expected = white(ref, 118, 0, 640, 30)
print(f"host line: {len(host)} white pixels, reference {len(expected)}, differing {len(host ^ expected)}")
lines = []
for k in range(6):
    y0 = 8 + 12 * k
    a, b = white(shot, 8, y0, 40, y0 + 12), white(shot, 8, y0, 40, y0 + 12, 155)
    lines.append((len(a), len(b), a == b))
print("labels (band 1, band 2, same): " + " ".join(f"{a}/{b}/{'y' if s else 'n'}" for a, b, s in lines))
ok = w == 640 and host == expected and len(host) > 200 and all(a > 20 and s for a, b, s in lines)
sys.exit(0 if ok else 1)
PY
}
ok=""
for i in $(seq 30); do
  xwd -id "$wid" -silent | convert xwd:- "$WORK/shot.ppm" 2>/dev/null
  compare "$WORK/shot.ppm" >"$WORK/compare" 2>&1 && { ok=1; break; }
  sleep 0.5
done
cat "$WORK/compare"
[ -n "$ok" ] && pass "404 on the host line, the long target's statistics whole" ||
  fail "the window does not show them (picture: $WORK/shot.ppm)"
kill -0 $pid 2>/dev/null && pass "still running" || fail "trovik ended"
n=$(awk '$3 == 404' "$SERVER_LOG" | wc -l)
[ "$n" -gt 10 ] && pass "both targets probed and answered 404 ($n requests logged)" || fail "$n 404s logged"
finish
