# Every start-up refusal of the Windows programs under Wine besides the bare usage case
# (tests/e2e/usage_box_wine.sh): the box captioned "trovik" with its exact text, an OK button
# and no icon, dismissed with Enter, then the exit status.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/wine.sh"
source "$SOURCE_DIR/tests/wine/suite.sh"
wine_suite_start

usage_text() { # version; escaped as box_text prints it
  printf '%s\\n' \
    "trovik $1 Usage: trovik [host] [period] [extra size] [y-axis scaling] [window title]" \
    "   (-h) [host]                 -- domain, IP address of ping target for ICMP or http host, i.e. http://www.google.com" \
    "   (-p) [period]               -- period in seconds (optional), default 0.02 " \
    "   (-s) [extra size]           -- ping packet extra size (above 12), optional, default = 0 " \
    "   (-y) [const y-axis scaling] -- use a fixed scaling factor instead of auto scaling (optional)" \
    "   (-t) [window title]         -- the title of the window (optional)" \
    "   (-I) [interface]            -- Sets source interface (i.e. eth0)"
}

refusal() { # exe name expected-text status [netns] arguments...  (expected ^text: a prefix)
  local exe=$1 name=$2 expected=$3 status=$4; shift 4
  if [ "$1" = netns ]; then
    shift
    # A network namespace with only loopback: a name lookup fails without leaving the machine.
    unshare --net sh -c 'ip link set lo up; exec "$@"' sh wine "$BUILD_WIN_DIR/$exe" "$@" >>"$WORK/wine.out" 2>&1 &
    PID=$!
  else
    start_exe "$exe" "$@"
  fi
  read_window trovik 30 >"$WORK/box"
  if ! grep -q $'^window\t#32770\ttrovik$' "$WORK/box"; then
    fail "$exe $name: no box captioned trovik"
  else
    local text
    text=$(awk -F'\t' '$1 == "65535" && $2 == "Static" { print $5 }' "$WORK/box")
    if [ "${expected#^}" != "$expected" ]; then # ^prefix: the text begins so
      [ "${text#"${expected#^}"}" != "$text" ] && pass "$exe $name: text [$text]" || fail "$exe $name: text [$text]"
    else
      check_eq "$exe $name: text" "$expected" "$text"
    fi
    check_eq "$exe $name: buttons" "OK" "$(awk -F'\t' '$2 == "Button" && $3 == 1 { print $5 }' "$WORK/box" | tr '\n' ' ' | sed 's/ $//')"
    check_eq "$exe $name: icon" "" "$(awk -F'\t' '$4 == 1' "$WORK/box")"
    dismiss_wine_box trovik
  fi
  wait_exit $PID 30
  check_eq "$exe $name: status" "$status" "$STATUS"
}

device='Error: Device option is not implemented on your platform. PRs welcome.\n'
for exe in trovik.exe trovik-noadmin.exe; do
  if [ $exe = trovik.exe ]; then version=testbuild-60-gd961-dirty most=65516; else version=testbuild-60-gd961 most=16372; fi
  refusal $exe "six positionals" "$(usage_text $version)" 255 127.0.0.1 1 2 3 title six
  refusal $exe "unknown option" "$(usage_text $version)" 255 -x 1 127.0.0.1
  refusal $exe "interface" "$device" 255 -I eth0 127.0.0.1
  refusal $exe "protocol" 'Protocol "ftp" is not supported\n' 255 ftp://x
  refusal $exe "protocol case" 'Protocol "HTTP" is not supported\n' 255 HTTP://x
  refusal $exe "extra size" "Error: extra size $((most + 1)) is out of range; an ICMP target takes 0 to $most extra bytes\\n" 255 \
    127.0.0.1 0.02 $((most + 1))
  # The lookup's own wording comes from the system: only the program's part is checked.
  refusal $exe "unresolvable" "^Error: cannot resolve hostname nosuch.invalid: " 255 netns nosuch.invalid
done
# trovik.exe sends one request with a negative period, then gives up.
refusal trovik.exe "negative period" 'Fault on ping.\n' 255 -p -1 127.0.0.1
finish
