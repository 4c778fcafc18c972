# The probe log, the s key's picture and the metrics of trovik-noadmin.exe under Wine, probing a
# Python HTTP server on loopback: every request once in order with its status code, the summary
# at q, at Ctrl+C and at the session's end; a PNG equal to the window's client area; /metrics
# served, and a scraper that sends garbage or nothing leaves probing as it was.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/wine.sh"
source "$SOURCE_DIR/tests/record/record_lib.sh"
source "$SOURCE_DIR/tests/record/picture_lib.sh"
for t in Xvfb xdotool xwd xwininfo convert identify python3; do command -v $t >/dev/null || skip "$t is not installed"; done
[ -f "$BUILD_WIN_DIR/trovik-noadmin.exe" ] || skip "no Windows build in $BUILD_WIN_DIR"
# The display first: the prefix is made by the first Wine command, with the display it finds.
start_xvfb
setup_wine
wine cmd /c exit >/dev/null 2>&1 # the first start of a fresh prefix takes a while

mkdir -p "$WORK/www" "$WORK/run" "$WORK/shots"
port=$(free_port)
(cd "$WORK/www" && exec python3 -m http.server --bind 127.0.0.1 $port) >"$WORK/server.log" 2>&1 &
kill_later $!
wait_for "python3 -c 'import socket; socket.create_connection((\"127.0.0.1\", $port), 1)' 2>/dev/null" 10 \
  || { fail "no HTTP server"; finish; }
target=http://127.0.0.1:$port/
cd "$WORK/run"
# The client area: Wine gives the GL client an X window of its own.
client_of() { xwininfo -id "$1" -tree | awk '/^ +0x[0-9a-f]+ / && $0 ~ /[0-9]+x[0-9]+\+/ { print $1; exit }'; }

# 1. The log, every 50 ms.
wine "$BUILD_WIN_DIR/trovik-noadmin.exe" -p 0.05 -l probes.csv -t "record wine $$" "$target" >"$WORK/log.out" 2>&1 &
pid=$!
kill_later $pid
if wid=$(wait_window "^record wine $$\$" 60); then
  wait_for '[ "$(lines_of probes.csv ",ok,200,")" -ge 40 ]' 30 || fail "log: fewer than 40 answered requests logged"
  key "$wid" q
  wait_status $pid 15 >/dev/null
  check_eq "log: q ends with 0" 0 "$WAIT_STATUS"
  python3 - probes.csv "$target" <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
rows = [l.split(",") for l in lines[1:] if not l.startswith("#")]
problems = []
if lines[0] != "time,target,probe,result,status,rtt_ms":
    problems.append("header %r" % lines[0])
if [int(r[2]) for r in rows] != list(range(1, len(rows) + 1)):
    problems.append("probe numbers %s" % [r[2] for r in rows][:10])
if any(r[1] != sys.argv[2] or r[3] != "ok" or r[4] != "200" or float(r[5]) <= 0 for r in rows):
    problems.append("a line not ok 200 for the target: %s" % [r for r in rows if r[3] != "ok" or r[4] != "200"][:3])
summary = [l for l in lines if l.startswith("# summary,")]
if len(summary) != 1 or ",ok=%d," % len(rows) not in summary[0]:
    problems.append("summary %s" % summary)
print("lines=%d %s" % (len(rows), summary[0] if summary else ""))
for p in problems:
    print("mismatch: " + p)
sys.exit(1 if problems else 0)
PY
  check_eq "log: every request once, in order, ok 200, and the summary" 0 $?
  # The server saw as many requests as the log has lines, give or take the one in flight at q.
  requests=$(grep -c '"HEAD / HTTP' "$WORK/server.log")
  logged=$(lines_of probes.csv ",ok,")
  at_least "log: the server's requests all logged ($logged of $requests)" "$logged" $((requests - 1))
else
  fail "log: no window: $(cat "$WORK/log.out")"
fi

# A Ctrl+C (Wine turns SIGINT into one) writes the log out too, and ends with the status of a
# Ctrl+C, STATUS_CONTROL_C_EXIT (its low byte here). Python's exec gives SIGINT its default
# action, which a shell's background job would not have.
python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execvp(sys.argv[1], sys.argv[1:])' wine "$BUILD_WIN_DIR/trovik-noadmin.exe" -p 0.05 -l ctrlc.csv -t "ctrl-c wine $$" \
  "$target" >"$WORK/ctrlc.out" 2>&1 &
pid=$!
kill_later $pid
if wait_window "^ctrl-c wine $$\$" 60 >/dev/null; then
  wait_for '[ "$(lines_of ctrlc.csv ",ok,200,")" -ge 20 ]' 30 || fail "Ctrl+C: fewer than 20 answered requests logged"
  kill -INT $pid
  wait_status $pid 15 >/dev/null
  check_eq "Ctrl+C: the status" 58 "$WAIT_STATUS"
  check_eq "Ctrl+C: one summary, last" "# summary," "$(tail -1 ctrlc.csv | cut -d, -f1),"
  last=$(grep ",ok," ctrlc.csv | tail -1 | cut -d, -f3)
  sent=$(tail -1 ctrlc.csv | sed -n 's/.*,sent=\([0-9]*\),.*/\1/p')
  at_least "Ctrl+C: the last replies logged (probe $last of $sent sent)" "$last" $((sent - 2))
else
  fail "Ctrl+C: no window: $(cat "$WORK/ctrlc.out")"
fi

# The session's end (wineboot sends WM_QUERYENDSESSION and WM_ENDSESSION): the log written out, 0.
wine "$BUILD_WIN_DIR/trovik-noadmin.exe" -p 0.05 -l session.csv -t "session wine $$" "$target" >"$WORK/session.out" 2>&1 &
pid=$!
kill_later $pid
if wait_window "^session wine $$\$" 60 >/dev/null; then
  wait_for '[ "$(lines_of session.csv ",ok,200,")" -ge 20 ]' 30 || fail "session end: fewer than 20 answered requests logged"
  wine wineboot --end-session >/dev/null 2>&1
  wait_status $pid 15 >/dev/null
  check_eq "session end: the status" 0 "$WAIT_STATUS"
  check_eq "session end: one summary, last" "# summary," "$(tail -1 session.csv | cut -d, -f1),"
else
  fail "session end: no window: $(cat "$WORK/session.out")"
fi

# 2. The picture, of a window that stands still (one request every 100 s).
wine "$BUILD_WIN_DIR/trovik-noadmin.exe" -p 100 -y 1 --shots "$WORK/shots" -t "picture wine $$" "$target" >"$WORK/pic.out" 2>&1 &
pid=$!
kill_later $pid
if wid=$(wait_window "^picture wine $$\$" 60); then
  check_picture "$wid" "$WORK/shots" "picture" "$(client_of "$wid")"
  check_burst "$wid" "$WORK/shots" "picture" "$(client_of "$wid")"
  key "$wid" q
  wait_status $pid 15 >/dev/null
  check_eq "picture: q ends with 0" 0 "$WAIT_STATUS"
else
  fail "picture: no window: $(cat "$WORK/pic.out")"
fi
# 3. The metrics endpoint, with hostile scrapers beside a real one.
mport=$(free_port)
wine "$BUILD_WIN_DIR/trovik-noadmin.exe" -p 0.05 -l metrics.csv --metrics $mport -t "metrics wine $$" "$target" \
  >"$WORK/met.out" 2>&1 &
pid=$!
kill_later $pid
if wid=$(wait_window "^metrics wine $$\$" 60); then
  scrape() { curl -s --max-time 10 "http://127.0.0.1:$mport/metrics"; }
  wait_for 'scrape | grep -q "^trovik_replies_total{target=\"$target\",kind=\"http\"} [1-9]"' 20 \
    && pass "metrics: served, replies counted" || fail "metrics: $(scrape | head -5)"
  before=$(lines_of metrics.csv ",ok,")
  garbage=$(python3 "$SOURCE_DIR/tests/record/hostile_scraper.py" $mport garbage 1048576)
  case $garbage in *"answer=HTTP/1.1 431 "*) pass "metrics: garbage refused with 431" ;; *) fail "metrics: garbage: $garbage" ;; esac
  idle=$(python3 "$SOURCE_DIR/tests/record/hostile_scraper.py" $mport idle 10 3)
  echo "$idle"
  after=$(lines_of metrics.csv ",ok,")
  echo "metrics: answered probes logged while the scrapers ran: $((after - before))"
  at_least "metrics: probing went on under the scrapers" $((after - before)) 20
  wait_for 'scrape | grep -q "^trovik_round_trip_seconds_count"' 15 && pass "metrics: scrapes answered again" \
    || fail "metrics: no scrape after the hostile ones"
  key "$wid" q
  wait_status $pid 15 >/dev/null
  check_eq "metrics: q ends with 0" 0 "$WAIT_STATUS"
else
  fail "metrics: no window: $(cat "$WORK/met.out")"
fi
finish
