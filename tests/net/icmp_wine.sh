# trovik.exe under Wine as root, in a namespace of its own (the wineserver is started inside it,
# since Wine's sockets are made by the wineserver): the requests it sends to 127.0.0.1 checked
# on the wire from the Linux side, its window showing answered probes as white bars, and its
# token's privileges given up once its sockets are open.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/wine.sh"
source "$SOURCE_DIR/tests/net/icmp_lib.sh"
need_root "raw sockets and network namespaces"
for t in Xvfb xdotool xwd tcpdump python3; do command -v $t >/dev/null || skip "$t is not installed"; done
start_xvfb
setup_wine
# setup_wine's first call started a wineserver here, outside the namespace: end it.
wineserver -k 2>/dev/null; wineserver -w
new_namespace IN w || exit 1

start_capture wine lo || exit 1
ip netns exec $IN wine "$BUILD_WIN_DIR/trovik.exe" 127.0.0.1 >"$WORK/wine.out" 2>"$WORK/wine.err" </dev/null &
pid=$!
kill_later $pid -9
if id=$(wait_window "^127\.0\.0\.1 - trovik" 60); then
  sleep 4
  xwd -id "$id" -silent >"$WORK/wine.xwd" || fail "no window dump"
else
  fail "no window: $(cat "$WORK/wine.err")"
fi
kill -0 $pid 2>/dev/null && pass "still probing after 4 s" || fail "ended: $(cat "$WORK/wine.err")"
# Its sockets open, the program removes every privilege of its token but SeChangeNotifyPrivilege
# and says what is left. Wine's raw sockets hang on the Unix rights of the wineserver, which no
# token privilege touches: all Wine can show is the token's list.
line=$(grep -a '^Privileges removed: ' "$WORK/wine.out" | tr -d '\r')
case $line in
  "Privileges removed: "[1-9]*", left: "[01]) pass "token privileges given up [$line]" ;;
  *) fail "token privileges: [$line]" ;;
esac
stop_capture wine
ip netns exec $IN wineserver -k 2>/dev/null
wait $pid 2>/dev/null

# The Windows process id is Wine's own, not the Linux pid: the identifier is checked for being
# the same on every request, and everything else byte for byte.
python3 "$WIRE_CHECK" "$WORK/wine.pcap" --extra 0 >"$WORK/wine.check"
check_eq "requests on the wire as built" 0 $?
cat "$WORK/wine.check"
wired=$(sed -n 's/^requests=\([0-9]*\) replies=\([0-9]*\) destinations=\([^ ]*\).*/\1 \2 \3/p' "$WORK/wine.check")
set -- $wired
at_least "requests in 4 s" "${1:-0}" 120
at_least "answered by the kernel" "${2:-0}" $((${1:-0} - 2))
check_eq "sent to" 127.0.0.1 "${3:-}"
# On a fixed schedule under Wine too: the mean period within 1 % of 20 ms.
period=$(sed -n 's/.* period_ms=\([0-9.-]*\).*/\1/p' "$WORK/wine.check")
at_least "mean period in ms" "$period" 19.8
at_most "mean period in ms" "$period" 20.2

# The band's bottom 30 rows (the graph's bars stand on its lower edge): white bars of answered
# probes, and red at most for the one or two probes still in flight. Wine draws its own frame
# around an unmanaged window, so the client area is found as the 320-pixel-wide dark part.
[ -s "$WORK/wine.xwd" ] && python3 - "$WORK/wine.xwd" >"$WORK/wine.pixels" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
f = struct.unpack_from(">25I", data, 0)
header, width, height, order, bpp, bpl, masks, ncolors = f[0], f[4], f[5], f[7], f[11], f[12], f[14:17], f[19]
pixels = data[header + 12 * ncolors:]
step = bpp // 8
shifts = [(m & -m).bit_length() - 1 for m in masks]
def pixel(x, y):
    raw = pixels[y * bpl + x * step: y * bpl + x * step + step]
    v = int.from_bytes(raw, "little" if order == 0 else "big")
    return tuple((v & m) >> s for m, s in zip(masks, shifts))
# Client area: 320 x 155, centred horizontally in the frame, at the bottom less the border.
border = (width - 320) // 2
x0, y1 = border, height - border
white = red = 0
for y in range(y1 - 30, y1):
    for x in range(x0, x0 + 320):
        p = pixel(x, y)
        white += p == (255, 255, 255)
        red += p == (255, 0, 0)
print("size=%dx%d white=%d red=%d" % (width, height, white, red))
PY
cat "$WORK/wine.pixels" 2>/dev/null
at_least "white bars at the band's foot" "$(sed -n 's/.* white=\([0-9]*\).*/\1/p' "$WORK/wine.pixels" 2>/dev/null)" 300
at_most "red at most for probes in flight" "$(sed -n 's/.* red=\([0-9]*\).*/\1/p' "$WORK/wine.pixels" 2>/dev/null)" 60

# IPv6: Wine (8.0) has no raw ICMPv6 sockets (WSASocket fails with WSAEPROTONOSUPPORT), so
# trovik.exe refuses ::1 as it refuses a raw socket without rights: the box, then status -2
# (tests/fault/refusals_table.sh checks the text).
ip netns exec $IN wine "$BUILD_WIN_DIR/trovik.exe" ::1 >"$WORK/v6.out" 2>"$WORK/v6.err" </dev/null &
pid=$!
kill_later $pid -9
if dismiss_wine_box trovik; then
  pass "IPv6 literal: the box"
else
  fail "IPv6 literal: no box: $(cat "$WORK/v6.err")"
fi
wait_status $pid 20 >"$WORK/v6.status"
check_eq "IPv6 literal: status (no raw ICMPv6 socket in Wine)" 254 "$(cat "$WORK/v6.status")"
finish
