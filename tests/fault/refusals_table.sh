# Every refusal and fatal path of both programs in one table: the text of the box and the exit
# status, on Linux natively and for the Windows programs under Wine.
#   refusals_table.sh linux | wine
# Linux: the box's text is what standard error receives (the box always writes it there); the
# rows that need a window run under Xvfb and the box is dismissed with Enter. Wine: the text is
# read from the box itself (tests/wine/wintext.c reads the static control with WM_GETTEXT), then
# the box is dismissed with Enter. Texts are compared whole, line breaks written \n; "^" starts a
# text that only has to begin so (the system's own words follow), "~" one that the box's last
# line must equal (diagnostics before it on standard error).
#
# Paths no test can reach: "Fault in WSAStartup" (sockets always start on Linux and in Wine),
# "Error addr is to short..." (no address is longer than the 28-byte buffer), the payload
# assertion (the extra size is refused at start-up first), "Error: Failed to set TCP_NODELAY"
# (not fatal, and never refused on a TCP socket), "Fault on ping." (a negative period is refused
# at start-up first). A name lost at a reconnection is tests/fault/resolve_once.sh; threads that
# run out, tests/net/echo_refusal.sh.
source "$SOURCE_DIR/tests/lib/common.sh"
PLATFORM=${1:?linux or wine}
need_root "network namespaces, and a run without CAP_NET_RAW"
for t in unshare setpriv capsh xdotool; do command -v $t >/dev/null || skip "$t is not installed"; done
export LIBGL_ALWAYS_SOFTWARE=1
LONG=$(printf 'a%.0s' $(seq 8200))

# platforms | programs | status | mode | case | text | arguments (as the shell reads them)
# programs: raw = trovik, echo = trovik-noadmin, both. Modes: plain (refused before the window:
# on Linux without a display), window (after the window opened), netns (a network namespace
# with only loopback), noraw (no CAP_NET_RAW: on Linux the user nobody), echo-open / echo-closed
# (a namespace whose ICMP datagram sockets are open / closed), noglx (an X server without GLX),
# nodisplay, dialog (no arguments; Escape in the dialog). On Linux the netns rows run without
# a display, as the plain ones do: a refusal there comes before the window would open. "@usage" is the usage text, "@usage+TEXT"
# the usage text followed by TEXT.
TABLE=$(cat <<'ROWS'
both|both|-1|plain|no target|@usage|-p 1
both|both|-1|plain|option without value|@usage|-m
both|both|-1|plain|unknown option|@usage|-x 1 127.0.0.1
both|both|-1|plain|six positionals|@usage|127.0.0.1 1 2 3 title six
both|both|-1|plain|negative positional|@usage|127.0.0.1 -1
both|both|-1|plain|period with a comma|@usage+Error: the period "0,05" is not a number\n|-p 0,05 127.0.0.1
both|both|-1|plain|period not a number|@usage+Error: the period "abc" is not a number\n|-p abc 127.0.0.1
both|both|-1|plain|period empty|@usage+Error: the period "" is not a number\n|-p "" 127.0.0.1
both|both|-1|plain|extra size not whole|@usage+Error: the extra size "1.5" is not a whole number\n|127.0.0.1 0.02 1.5
both|both|-1|plain|scaling not a number|@usage+Error: the y-axis scaling "2x" is not a number\n|-y 2x 127.0.0.1
both|both|-1|plain|interface|Error: Device option is not implemented on your platform. PRs welcome.\n|-I eth0 127.0.0.1
both|raw|-1|plain|extra size above 65495|Error: extra size 65496 is out of range; an ICMP target takes 0 to 65495 extra bytes\n|127.0.0.1 0.02 65496
both|echo|-1|plain|extra size above 16372|Error: extra size 16373 is out of range; an ICMP target takes 0 to 16372 extra bytes\n|127.0.0.1 0.02 16373
both|raw|-1|plain|extra size negative|Error: extra size -1 is out of range; an ICMP target takes 0 to 65495 extra bytes\n|-s -1 127.0.0.1
both|echo|-1|plain|extra size negative|Error: extra size -1 is out of range; an ICMP target takes 0 to 16372 extra bytes\n|-s -1 127.0.0.1
both|both|-1|plain|HTTP target too long|Error: the HTTP target http://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa... is too long: its request does not fit in 8192 bytes\n|"http://$LONG"
both|both|-1|dialog|dialog closed||
both|both|-1|window|protocol ftp|Protocol "ftp" is not supported\n|ftp://x
both|both|-1|window|protocol in capitals|Protocol "HTTP" is not supported\n|HTTP://x
both|both|-1|window|protocol after an ICMP target|Protocol "ftp" is not supported\n|-h 127.0.0.1 -h ftp://x
both|both|-1|netns|ICMP name unresolvable|^Error: cannot resolve hostname nosuch.invalid: |nosuch.invalid
both|both|-1|netns|HTTP name unresolvable|^Error: cannot resolve hostname nosuch.invalid: |http://nosuch.invalid/
both|both|-1|netns|name unresolvable after good targets|^Error: cannot resolve hostname nosuch.invalid: |-h 127.0.0.1 -h http://127.0.0.1:9/ -h nosuch.invalid
both|both|-1|netns|HTTP name unresolvable after a good target|^Error: cannot resolve hostname nosuch.invalid: |-h 127.0.0.1 -h http://nosuch.invalid/
both|raw|-1|plain|IPv6 extra size above 65515|Error: extra size 65516 is out of range; an IPv6 ICMP target takes 0 to 65515 extra bytes\n|::1 0.02 65516
both|echo|-1|plain|IPv6 extra size above 16372|Error: extra size 16373 is out of range; an IPv6 ICMP target takes 0 to 16372 extra bytes\n|-s 16373 ::1
both|raw|-1|plain|IPv4 extra size above 65495 beside IPv6|Error: extra size 65496 is out of range; an ICMP target takes 0 to 65495 extra bytes\n|-s 65496 -h ::1 -h 127.0.0.1
both|both|-1|plain|IPv6 literal under -4|^Error: cannot resolve hostname ::1: |-4 ::1
both|both|-1|plain|IPv4 literal under -6|^Error: cannot resolve hostname 127.0.0.1: |-6 -h 127.0.0.1 -h ::1
both|both|-1|plain|IPv6 HTTP target under -4|^Error: cannot resolve hostname ::1: |-h 127.0.0.1 -4 -h http://[::1]:8080/
wine|raw|-2|plain|raw ICMPv6 socket (Wine has none)|Error: Could not create raw socket\nRun trovik.exe as administrator, or use trovik-noadmin.exe instead, which needs no administrator rights.\n|::1
wine|echo|0|window|ICMPv6 echo service (a stub in Wine)|Cannot create ICMP thread 0\n|::1
linux|both|-1|plain|zone naming no interface|^Error: cannot resolve hostname fe80::1%no-such-if: |fe80::1%no-such-if
both|both|-1|plain|targets beyond the window|Error: 212 targets given; the window holds at most 211\n|$(printf -- '-h 127.0.0.1 %.0s' $(seq 212))
linux|raw|-2|noraw|raw socket refused|Error: Could not create raw socket\nGive the program the right to open raw sockets (as root): setcap cap_net_raw+ep @program@\nor run trovik-noadmin instead, which needs no special rights.\n|127.0.0.1
wine|raw|-2|noraw|raw socket refused|Error: Could not create raw socket\nRun trovik.exe as administrator, or use trovik-noadmin.exe instead, which needs no administrator rights.\n|127.0.0.1
both|both|-1|plain|negative period|Error: period -1 is out of range; the period is 0 or more seconds\n|-p -1 127.0.0.1
both|both|-1|plain|negative period, HTTP target|Error: period -0.5 is out of range; the period is 0 or more seconds\n|-p -0.5 http://127.0.0.1:9/
linux|echo|0|echo-closed|echo service closed|Cannot create ICMP thread 0\nICMP datagram sockets are closed to group 0: net.ipv4.ping_group_range is "1 0".\nOpen the range (as root) with: sysctl -w net.ipv4.ping_group_range="0 2147483647"\n|127.0.0.1
both|both|-1|noglx|no GLX|Could not create PFD for OpenGL Context\n|127.0.0.1
linux|both|-1|nodisplay|no display|Error: cannot open display ""\n|127.0.0.1
ROWS
)

usage_text() { # version
  printf '%s\\n' \
    "trovik $1 Usage: trovik [host] [period] [extra size] [y-axis scaling] [window title]" \
    "   (-h) [host]                 -- domain, IP address of ping target for ICMP or http host, i.e. http://www.google.com" \
    "   (-p) [period]               -- period in seconds (optional), default 0.02 " \
    "   (-s) [extra size]           -- ping packet extra size (above 12), optional, default = 0 " \
    "   (-y) [const y-axis scaling] -- use a fixed scaling factor instead of auto scaling (optional)" \
    "   (-t) [window title]         -- the title of the window (optional)" \
    "   (-I) [interface]            -- Sets source interface (i.e. eth0)" \
    "   (--help)                    -- every option, printed on standard output"
}
# --help: the help text on standard output, which begins with the usage lines of the box (less its
# --help line) and names the options beyond them; status 0, no box.
check_help() { # label usage status stdout stderr
  local label="$1 --help" usage=${2%\\n*\\n}\\n got
  got=$(tr -d '\r' <"$4" | escaped /dev/stdin)
  check_eq "$label: status" 0 "$3"
  [ "${got#"$usage"}" != "$got" ] && pass "$label: begins with the usage lines" ||
    fail "$label: [$got], expected to begin [$usage]"
  local option
  for option in "(-m) [any value]" "(-k, --insecure)" "(-4), (-6)" "(-l, --log) [file]" "(--shots) [directory]" \
    "(--metrics) [address:port]" "(--help)"; do
    [[ $got == *"\\n   $option "* ]] || fail "$label: no line for $option"
  done
  [ -z "$5" ] || [ ! -s "$5" ] || fail "$label: standard error [$(head -c 300 "$5")]"
}
escaped() { awk 'BEGIN { ORS = "" } { print $0 "\\n" }' "$1"; } # a file's text, line breaks as \n

# A second X server without GLX, for the GL set-up rows.
start_noglx() {
  local n first=191
  [ "$PLATFORM" = wine ] && first=221 # the two runs of this table may start at the same moment
  for n in $(seq $first $((first + 29))); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp -extension GLX >"$WORK/noglx.log" 2>&1 &
    local pid=$! i
    for i in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
    kill -0 $pid 2>/dev/null && [ -e /tmp/.X11-unix/X$n ] && { NOGLX=:$n; kill_later $pid; return 0; }
  done
  fail "cannot start an X server without GLX"
}

check_text() { # label expected got
  local label=$1 expected=$2 got=$3
  case $expected in
    ^*) [ "${got#"${expected#^}"}" != "$got" ] && pass "$label: text [$got]" || fail "$label: text [$got], expected to begin [${expected#^}]" ;;
    ~*) got=${got%\\n}; got=${got##*\\n}\\n
        check_eq "$label: text (last line)" "${expected#\~}" "$got" ;;
    *) check_eq "$label: text" "$expected" "$got" ;;
  esac
}

# ---- Linux: the programs in build/, text from standard error.
NS_OPEN="" NS_CLOSED=""
linux_namespace() { # variable name range: sets the variable to a new namespace, removed at the end
  local ns=trkref$$x$RANDOM$2
  ip netns add $ns || return 1
  on_exit "ip netns delete $ns"
  ip netns exec $ns ip link set lo up
  ip netns exec $ns sysctl -q -w net.ipv4.ping_group_range="$3"
  printf -v "$1" %s "$ns"
}
linux_run() { # program status mode case expected arguments...
  local program=$1 status=$2 mode=$3 name=$4 expected=$5; shift 5
  local label="$program $name" runner=() display=$DISPLAY caption=trovik key=Return
  expected=${expected//@program@/$BUILD_DIR/$program}
  case $mode in
    plain | nodisplay) display="" ;;
    netns) display=""; runner=(unshare --net sh -c 'ip link set lo up && exec "$@"' sh) ;;
    noraw) runner=(setpriv --reuid=65534 --regid=65534 --clear-groups) ;;
    echo-open) runner=(ip netns exec "$NS_OPEN") ;;
    echo-closed) runner=(ip netns exec "$NS_CLOSED") ;;
    noglx) display=$NOGLX caption=Error ;;
    dialog) key=Escape; runner=(env XDG_CONFIG_HOME="$WORK/config") ;;
    # trovik-noadmin's echo service must open: else its own refusal races with the row's.
    window) [ "${program%-noadmin}" = "$program" ] || runner=(ip netns exec "$NS_OPEN") ;;
  esac
  DISPLAY=$display "${runner[@]}" "$BUILD_DIR/$program" "$@" >"$WORK/out" 2>"$WORK/err" </dev/null &
  local pid=$! id
  if [ -n "$display" ]; then
    if id=$(DISPLAY=$display wait_window "^$caption\$" 20); then
      sleep 0.2
      DISPLAY=$display xdotool windowfocus --sync "$id" key $key 2>/dev/null
    else
      fail "$label: no window captioned $caption"
    fi
  fi
  wait_status $pid 20 >/dev/null
  [ "$WAIT_STATUS" = running ] && kill -9 $pid
  check_eq "$label: status" $((status & 255)) "$WAIT_STATUS"
  check_text "$label" "$expected" "$(escaped "$WORK/err")"
}

# ---- Wine: the programs in build-win/, text from the box.
wine_noraw_prefix() {
  # A copy of the prefix whose wineserver (it creates the sockets) runs without CAP_NET_RAW.
  [ -n "${NORAW_PREFIX:-}" ] && return 0
  wineserver -k
  wineserver -w
  NORAW_PREFIX=$WORK/wineprefix-noraw
  cp -a "$WINEPREFIX" "$NORAW_PREFIX"
  keep_wineserver
  on_exit "WINEPREFIX=$NORAW_PREFIX wineserver -k"
  # Started here, before any program of that prefix could start it with the capability.
  WINEPREFIX=$NORAW_PREFIX capsh --drop=cap_net_raw -- -c 'wineserver -p 30'
}
wine_run() { # exe status mode case expected arguments...
  local exe=$1 status=$2 mode=$3 name=$4 expected=$5; shift 5
  local label="$exe $name" display=$DISPLAY caption=trovik key=Return prefix=$WINEPREFIX runner=()
  case $mode in
    netns) runner=(unshare --net sh -c 'ip link set lo up && exec "$@"' sh) ;;
    noraw) wine_noraw_prefix; prefix=$NORAW_PREFIX; runner=(capsh --drop=cap_net_raw --) ;;
    noglx) display=$NOGLX caption=Error ;;
    dialog) key=Escape ;;
  esac
  # What Wine itself says in this case, shown when the case fails.
  local said_from=$(($(stat -c %s "$WORK/wine.out" 2>/dev/null || echo 0) + 1))
  if [ "$mode" = noraw ]; then
    WINEPREFIX=$prefix capsh --drop=cap_net_raw -- -c 'exec wine "$0" "$@"' "$BUILD_WIN_DIR/$exe" "$@" >>"$WORK/wine.out" 2>&1 &
  else
    DISPLAY=$display "${runner[@]}" wine "$BUILD_WIN_DIR/$exe" "$@" >>"$WORK/wine.out" 2>&1 &
  fi
  local pid=$! read
  # The box on the screen first, then wintext.exe reads it. Started together with the program, the
  # reader (a Wine program too) has ended at once with nothing read while the box came all the same
  # (the program ended on the Enter sent to it): a reader that ends so is started again, once.
  DISPLAY=$display wait_window "^$caption\$" 30 >/dev/null
  for read in first again; do
    WINEPREFIX=$prefix read_window "$caption" 30 >"$WORK/box"
    local reader=$?
    [ -s "$WORK/box" ] || [ $reader -eq 1 ] && break
    echo "$label: the box reader ended with status $reader and nothing read ($read try):" \
      "$(grep -v -e wine32 -e multiarch -e add-architecture "$WORK/wintext.err" 2>/dev/null | tail -3 | tr '\n' ' ')"
  done
  if ! grep -q $'^window\t#32770\t'"$caption"'$' "$WORK/box"; then
    fail "$label: no box captioned $caption [$(head -3 "$WORK/box")] (reader status $reader)"
  elif [ "$mode" != dialog ]; then
    check_text "$label" "$expected" "$(awk -F'\t' '$1 == "65535" && $2 == "Static" { print $5 }' "$WORK/box")"
    check_eq "$label: buttons" "OK" "$(awk -F'\t' '$2 == "Button" && $3 == 1 { print $5 }' "$WORK/box" | tr '\n' ' ' | sed 's/ $//')"
    check_eq "$label: no icon" "" "$(awk -F'\t' '$4 == 1' "$WORK/box")"
  fi
  local id
  if id=$(DISPLAY=$display wait_window "^$caption\$" 20); then
    DISPLAY=$display xdotool windowfocus --sync "$id" 2>/dev/null
    DISPLAY=$display xdotool key $key
  fi
  wait_exit $pid 30
  [ "$STATUS" = running ] && kill -9 $pid
  check_eq "$label: status" $((status & 255)) "$STATUS"
  [ "$STATUS" = $((status & 255)) ] || echo "$label: Wine said: $(tail -c +$said_from "$WORK/wine.out" | tail -8)"
}

if [ "$PLATFORM" = linux ]; then
  start_xvfb
  start_noglx
  # Called in this shell, not in $(...), so that their removal is registered here.
  linux_namespace NS_OPEN open "0 2147483647" && linux_namespace NS_CLOSED closed "1 0" || skip "cannot add a network namespace"
  programs=(trovik trovik-noadmin)
else
  source "$SOURCE_DIR/tests/lib/wine.sh"
  source "$SOURCE_DIR/tests/wine/suite.sh"
  wine_suite_start
  start_noglx
  programs=(trovik.exe trovik-noadmin.exe)
fi
for program in "${programs[@]}"; do
  case $program in trovik | trovik.exe) kind=raw version=testbuild-60-gd961-dirty ;; *) kind=echo version=testbuild-60-gd961 ;; esac
  usage=$(usage_text $version)
  if [ "$PLATFORM" = linux ]; then
    DISPLAY="" "$BUILD_DIR/$program" -p 1 --help 127.0.0.1 >"$WORK/help.out" 2>"$WORK/help.err" </dev/null
    check_help "$program" "$usage" $? "$WORK/help.out" "$WORK/help.err"
  else
    wine "$BUILD_WIN_DIR/$program" -p 1 --help 127.0.0.1 >"$WORK/help.out" 2>>"$WORK/wine.out" </dev/null &
    help_pid=$!
    wait_exit $help_pid 30
    [ "$STATUS" = running ] && kill -9 $help_pid
    check_help "$program" "$usage" "$STATUS" "$WORK/help.out" ""
  fi
  while IFS='|' read -r platforms programs_of status mode name text arguments; do
    [ "$platforms" = both ] || [ "$platforms" = "$PLATFORM" ] || continue
    [ "$programs_of" = both ] || [ "$programs_of" = $kind ] || continue
    case $text in @usage) text=$usage ;; @usage+*) text=$usage${text#@usage+} ;; esac
    eval "args=($arguments)"
    if [ "$PLATFORM" = linux ]; then
      linux_run "$program" "$status" "$mode" "$name" "$text" "${args[@]}"
    else
      wine_run "$program" "$status" "$mode" "$name" "$text" "${args[@]}"
    fi
  done <<<"$TABLE"
done
finish
