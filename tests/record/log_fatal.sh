# The probe log at a fatal end from a prober thread, for the Linux program ("linux") or
# trovik-noadmin.exe under Wine ("wine"): two HTTP targets, one by a name that only the hosts file
# knows (in a mount namespace of the test's own, with the name service told to ask nothing but the
# files), one by number. The name is then taken out of the hosts file and its server killed: the
# watchdog's next worker cannot resolve it and the program ends through the box captioned trovik.
# The log must hold every probe once and in order up to the end, and one summary per target.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/record/record_lib.sh"
PLATFORM=${1:?linux or wine}
need_root "a mount namespace"
for t in unshare python3 xdotool Xvfb; do command -v $t >/dev/null || skip "$t is not installed"; done
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
if [ "$PLATFORM" = wine ]; then
  source "$SOURCE_DIR/tests/lib/wine.sh"
  setup_wine
  wine cmd /c exit >/dev/null 2>&1 # the first start of a fresh prefix takes a while
  PROGRAM=(wine "$BUILD_WIN_DIR/trovik-noadmin.exe")
else
  PROGRAM=("$BUILD_DIR/trovik")
fi
NAME=trovik-log-fatal.test
named_port=$(free_port) number_port=$(free_port)
server() { # port name
  python3 "$SOURCE_DIR/tests/fault/http_server.py" --port "$1" >"$WORK/$2.out" 2>&1 &
  eval "$2_pid=$!"
  kill_later $!
}
server "$named_port" named
server "$number_port" number
wait_for 'grep -q ready "$WORK/named.out" && grep -q ready "$WORK/number.out"' 10 || { fail "no HTTP servers"; finish; }
printf '127.0.0.1 localhost\n127.0.0.1 %s\n' $NAME >"$WORK/hosts"
printf 'hosts: files\n' >"$WORK/nsswitch.conf"
mkdir -p "$WORK/run"
cd "$WORK/run"
title="log fatal $PLATFORM $$"
named=http://$NAME:$named_port/ number=http://127.0.0.1:$number_port/
# unshare execs the shell, which execs the program: the pid stays the program's.
unshare --mount sh -c 'mount --bind "$1" /etc/hosts && mount --bind "$2" /etc/nsswitch.conf && shift 2 && exec "$@"' \
  sh "$WORK/hosts" "$WORK/nsswitch.conf" "${PROGRAM[@]}" -p 0.05 -l probes.csv -t "$title" -h "$named" -h "$number" \
  >"$WORK/out" 2>"$WORK/err" </dev/null &
pid=$!
kill_later $pid -9
wait_window "^$title\$" 60 >/dev/null || { fail "no window [$(cat "$WORK/err")]"; finish; }
wait_for '[ -f probes.csv ] && [ "$(lines_of probes.csv ",$named,[0-9]*,ok,")" -ge 20 ] && [ "$(lines_of probes.csv ",$number,[0-9]*,ok,")" -ge 20 ]' 30 ||
  fail "fewer than 20 answered requests of each target logged"
printf '127.0.0.1 localhost\n' >"$WORK/hosts" # in place: the bound file is the same
{ kill -9 "$named_pid"; wait "$named_pid"; } 2>/dev/null
# The next worker comes 3 s after the last activity.
box=$(wait_window '^trovik$' 30) || { fail "no box captioned trovik [$(cat "$WORK/err")]"; finish; }
sleep 0.3 # a few more probes of the other target while the box is up
xdotool windowfocus --sync "$box" key Return 2>/dev/null
wait_status $pid 20 >/dev/null
check_eq "the fatal path's status (-1)" 255 "$WAIT_STATUS"
[ "$PLATFORM" = linux ] && check_eq "the box's text (standard error)" \
  "Error: cannot resolve hostname $NAME: Name or service not known" "$(cat "$WORK/err")"
python3 - probes.csv "$named" "$number" <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
targets = sys.argv[2:]
problems = []
if lines[0] != "time,target,probe,result,status,rtt_ms" or sum(l.startswith("time,") for l in lines) != 1:
    problems.append("not one header first")
summaries = [l for l in lines if l.startswith("# summary,")]
if lines[-len(targets):] != summaries or [s.split(",")[1] for s in summaries] != targets:
    problems.append("not one summary per target at the end: %s" % summaries)
rows = [l.split(",") for l in lines[1:] if not l.startswith("#")]
for t, s in zip(targets, summaries + [""] * len(targets)):
    mine = [r for r in rows if r[1] == t]
    numbers = [int(r[2]) for r in mine]
    if numbers != list(range(1, len(numbers) + 1)):
        problems.append("%s: probes not once in order: %s" % (t, numbers[:5] + ["..."] + numbers[-5:]))
    fields = dict(f.split("=") for f in s.split(",")[2:] if "=" in f)
    ok = sum(r[3] == "ok" for r in mine)
    print("%s: %d lines, %d ok; summary sent=%s ok=%s" % (t, len(mine), ok, fields.get("sent"), fields.get("ok")))
    if fields.get("ok") != str(ok):
        problems.append("%s: the summary's ok is not the lines'" % t)
    # The last request may be in flight at the end; every one before it is in the log.
    if t == targets[-1] and int(fields.get("sent", 0)) - len(mine) > 1:
        problems.append("%s: the last probes are missing" % t)
for p in problems:
    print("mismatch: " + p)
sys.exit(1 if problems else 0)
PY
check_eq "the log up to the end: every probe once, in order, and the summaries" 0 $?
finish
