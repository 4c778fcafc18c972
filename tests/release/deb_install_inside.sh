# Run by deb_install.sh in new mount, network and pid namespaces, as root: builds the overlay root,
# installs the package there and runs the installed programs. Argument: the .deb file.
# Every mount here is private to this namespace and vanishes with it; every process started
# here ends with this script (it is pid 1 of its pid namespace). Nothing of the host is
# mounted into the new root except the read-only lower layer of the overlay, and this script
# never deletes files: its work directory belongs to deb_install.sh, which removes it from the
# host's side, where the mount points are empty directories.
set -u
deb=$1
: "${WORK:?}" "${SOURCE_DIR:?}"
FAILURES=0
fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
pass() { echo "ok: $*"; }
check_eq() { if [ "$2" == "$3" ]; then pass "$1"; else fail "$1: expected [$2] got [$3]"; fi; }
PIDS=""
trap 'for p in $PIDS; do kill $p 2>/dev/null; done' EXIT
finish() { [ "$FAILURES" -eq 0 ] && { echo "inside: all passed"; exit 0; }; echo "inside: $FAILURES failed"; exit 1; }
# Waits up to $2 seconds for process $1 of this shell; STATUS = its exit status or "running".
wait_exit() {
  local pid=$1 limit=${2:-10} i
  STATUS=running
  for i in $(seq $((limit * 20))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && return 0
  wait "$pid"
  STATUS=$?
}

ov=$WORK/overlay R=$WORK/overlay/root
mkdir -p "$ov"
mount -t tmpfs tmpfs "$ov" && mkdir "$ov/upper" "$ov/work" "$R" \
  && mount -t overlay overlay -o lowerdir=/,upperdir="$ov/upper",workdir="$ov/work" "$R" \
  || { fail "cannot mount an overlay of /"; finish; }
# A /dev of its own with the few nodes the programs use, never the host's.
mount -t tmpfs -o mode=755 tmpfs "$R/dev" && mount -t proc proc "$R/proc" && mount -t tmpfs tmpfs "$R/tmp" \
  || { fail "cannot mount /dev, /proc, /tmp in the overlay"; finish; }
for node in "null 1 3" "zero 1 5" "full 1 7" "random 1 8" "urandom 1 9" "tty 5 0"; do
  set -- $node
  mknod -m 666 "$R/dev/$1" c "$2" "$3"
done
ln -s /proc/self/fd "$R/dev/fd"
mkdir -m 1777 "$R/dev/shm"
cp "$deb" "$R/tmp/trovik.deb"
in_root() { chroot "$R" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
# In the background, as nobody:nogroup (no supplementary groups), with the display and no other
# environment; LAST = the program's own pid (chroot and env exec it).
start_as_user() {
  chroot --userspec=65534:65534 --groups= "$R" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp DISPLAY=:7 "$@" &
  LAST=$!
  PIDS="$PIDS $LAST"
}

if in_root dpkg -s trovik >/dev/null 2>&1; then
  fail "trovik is already installed on this system; the copy is not clean"
fi
in_root dpkg -i /tmp/trovik.deb >"$WORK/dpkg.log" 2>&1 && pass "dpkg -i" || { cat "$WORK/dpkg.log"; fail "dpkg -i"; finish; }
for f in /usr/bin/trovik /usr/bin/trovik-noadmin /usr/share/applications/trovik.desktop \
  /usr/share/icons/hicolor/scalable/apps/trovik.svg /usr/share/icons/hicolor/48x48/apps/trovik.png; do
  [ -f "$R$f" ] && pass "installed $f" || fail "missing $f"
done
caps=$(in_root getcap /usr/bin/trovik)
case $caps in *cap_net_raw=ep*) pass "postinst: $caps" ;; *) fail "postinst gave no cap_net_raw: [$caps] $(cat "$WORK/dpkg.log")" ;; esac

ip link set lo up
sysctl -q -w net.ipv4.ping_group_range="0 2147483647" || fail "cannot open ping_group_range in the namespace"
chroot "$R" /usr/bin/Xvfb :7 -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
PIDS="$PIDS $!"
for i in $(seq 100); do [ -e "$R/tmp/.X11-unix/X7" ] && break; sleep 0.05; done
[ -e "$R/tmp/.X11-unix/X7" ] || { cat "$WORK/xvfb.log"; fail "no Xvfb in the overlay root"; finish; }

echo_replies() { awk '/^Icmp:/ { if (!h) { split($0, n); h = 1 } else { split($0, v); for (i in n) if (n[i] == "InEchoReps") print v[i] } }' /proc/net/snmp; }

# A normal user runs the installed program on 127.0.0.1: it keeps running, the namespace's
# kernel counts echo replies, and its window draws white bars (fixed scale, -y 10000).
run_installed() { # program
  local program=$1 before after pid wid
  before=$(echo_replies)
  start_as_user /usr/bin/$program -y 10000 127.0.0.1 >"$WORK/$program.out" 2>"$WORK/$program.err"
  pid=$LAST
  sleep 5
  if ! kill -0 $pid 2>/dev/null; then
    wait_exit $pid 1
    fail "$program as nobody ended: status $STATUS, $(cat "$WORK/$program.err")"
    return
  fi
  pass "$program as nobody keeps running"
  # Its sockets open, the program holds no capability.
  check_eq "$program: no capability left" "CapInh: 0000000000000000 CapPrm: 0000000000000000 CapEff: 0000000000000000 " \
    "$(grep -E '^Cap(Inh|Prm|Eff):' /proc/$pid/status | tr -s '\t\n' '  ')"
  after=$(echo_replies)
  [ $((after - before)) -ge 50 ] && pass "$program: $((after - before)) echo replies in 5 s" \
    || fail "$program: only $((after - before)) echo replies in 5 s"
  wid=$(in_root env DISPLAY=:7 xdotool search --name "^127.0.0.1 - trovik" 2>/dev/null | head -1)
  if [ -z "$wid" ]; then
    fail "$program: no window titled 127.0.0.1 - trovik ..."
  else
    # The installed desktop entry names the window's class, so a desktop ties the two.
    check_eq "$program: WM_CLASS is the desktop entry's StartupWMClass" \
      "WM_CLASS(STRING) = \"trovik\", \"$(sed -n 's/^StartupWMClass=//p' "$R/usr/share/applications/trovik.desktop")\"" \
      "$(in_root env DISPLAY=:7 xprop -id "$wid" WM_CLASS)"
    in_root env DISPLAY=:7 xwd -silent -id "$wid" >"$WORK/$program.xwd"
    # At 10000 pixels per ms a loopback reply (0.004 ms and up) is a bar of 40 pixels or more,
    # the average and deviation lines above it: the bottom 7 rows of the band are white in
    # every answered column (about 250 in 5 s).
    local counts
    counts=$(python3 "$SOURCE_DIR/tests/wine/window_pixels.py" "$WORK/$program.xwd" 0 148 320 7)
    local white=${counts#*white=}; white=${white%% *}
    [ "$white" -ge 700 ] && pass "$program: white bars ($counts)" || fail "$program: no white bars ($counts)"
  fi
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
}
run_installed trovik-noadmin
run_installed trovik

# Without the capability (a copy loses it) the same user is refused a raw socket: the box
# captioned trovik, dismissed with Enter, then status -2.
in_root cp /usr/bin/trovik /tmp/trovik-plain
start_as_user /tmp/trovik-plain 127.0.0.1 >/dev/null 2>"$WORK/plain.err" </dev/null
pid=$LAST
box=""
for i in $(seq 200); do
  box=$(in_root env DISPLAY=:7 xdotool search --name '^trovik$' 2>/dev/null | head -1)
  [ -n "$box" ] && break
  sleep 0.05
done
[ -n "$box" ] && in_root env DISPLAY=:7 sh -c "xdotool windowfocus --sync $box; xdotool key Return" >/dev/null 2>&1
wait_exit $pid 10
check_eq "trovik without cap_net_raw: status" 254 "$STATUS"
check_eq "trovik without cap_net_raw: text" "Error: Could not create raw socket
Give the program the right to open raw sockets (as root): setcap cap_net_raw+ep /tmp/trovik-plain
or run trovik-noadmin instead, which needs no special rights." "$(cat "$WORK/plain.err")"

# The postinst where setcap is missing: a message, and the installation still succeeds.
setcap_path=$(in_root sh -c 'command -v setcap')
in_root mv "$setcap_path" "$setcap_path.away"
in_root /var/lib/dpkg/info/trovik.postinst configure >/dev/null 2>"$WORK/fallback.err"
check_eq "postinst without setcap: status" 0 "$?"
grep -q "could not give /usr/bin/trovik the cap_net_raw capability" "$WORK/fallback.err" \
  && pass "postinst without setcap: message" || fail "postinst without setcap: message [$(cat "$WORK/fallback.err")]"
in_root mv "$setcap_path.away" "$setcap_path"

in_root dpkg -r trovik >"$WORK/remove.log" 2>&1 && pass "dpkg -r" || { cat "$WORK/remove.log"; fail "dpkg -r"; }
[ -e "$R/usr/bin/trovik" ] || [ -e "$R/usr/bin/trovik-noadmin" ] && fail "programs left after dpkg -r" || pass "dpkg -r removed the programs"
finish
