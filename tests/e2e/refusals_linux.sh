# Every start-up refusal of the Linux programs: exact text on standard error and the exit
# status. The refusals before the window opens run without a display; an unsupported protocol
# is found while the probers start, after the window, so those rows run under Xvfb and the
# box is dismissed with Enter.
source "$SOURCE_DIR/tests/lib/common.sh"
unset DISPLAY
XVFB_DISPLAY=""
with_display() {
  if [ -z "$XVFB_DISPLAY" ]; then start_xvfb; XVFB_DISPLAY=$DISPLAY; unset DISPLAY; fi
  DISPLAY=$XVFB_DISPLAY "$@" &
  local pid=$! id
  if id=$(DISPLAY=$XVFB_DISPLAY wait_window '^trovik$' 20); then
    DISPLAY=$XVFB_DISPLAY xdotool windowfocus --sync "$id" key Return 2>/dev/null
  else
    fail "no box captioned trovik"
  fi
  wait_status $pid 20 >/dev/null
  [ "$WAIT_STATUS" = running ] && kill $pid
  return "$WAIT_STATUS"
}

usage() { # version
  printf '%s\n' \
    "trovik $1 Usage: trovik [host] [period] [extra size] [y-axis scaling] [window title]" \
    "   (-h) [host]                 -- domain, IP address of ping target for ICMP or http host, i.e. http://www.google.com" \
    "   (-p) [period]               -- period in seconds (optional), default 0.02 " \
    "   (-s) [extra size]           -- ping packet extra size (above 12), optional, default = 0 " \
    "   (-y) [const y-axis scaling] -- use a fixed scaling factor instead of auto scaling (optional)" \
    "   (-t) [window title]         -- the title of the window (optional)" \
    "   (-I) [interface]            -- Sets source interface (i.e. eth0)"
}

for program in trovik trovik-noadmin; do
  if [ $program = trovik ]; then version=testbuild-60-gd961-dirty; most=65516; else version=testbuild-60-gd961; most=16372; fi
  usage $version >"$WORK/usage"
  device="Error: Device option is not implemented on your platform. PRs welcome."
  # name | expected text file or literal | status | arguments...
  run_case() {
    local name=$1 expected=$2 status=$3; shift 3
    local runner=""
    case "$name" in protocol*) runner=with_display ;; esac
    $runner "$BUILD_DIR/$program" "$@" >"$WORK/out" 2>"$WORK/err" </dev/null
    local got=$?
    check_eq "$program $name: status" "$status" "$got"
    if [ "$expected" == "@usage" ]; then
      cmp -s "$WORK/usage" "$WORK/err" && pass "$program $name: text" || fail "$program $name: text [$(cat "$WORK/err")]"
    else
      check_eq "$program $name: text" "$expected" "$(cat "$WORK/err")"
    fi
  }
  run_case "no target" @usage 255 -p 1
  run_case "option without value" @usage 255 -m
  run_case "unknown option" @usage 255 -x 1 127.0.0.1
  run_case "six positionals" @usage 255 a 1 2 3 t six
  run_case "negative positional" @usage 255 127.0.0.1 -1
  run_case "interface" "$device" 255 -I eth0 127.0.0.1
  run_case "protocol" 'Protocol "ftp" is not supported' 255 ftp://x
  run_case "protocol case" 'Protocol "HTTP" is not supported' 255 HTTP://x
  run_case "extra size too large" "Error: extra size $((most + 1)) is out of range; an ICMP target takes 0 to $most extra bytes" 255 127.0.0.1 0.02 $((most + 1))
  run_case "extra size negative" "Error: extra size -1 is out of range; an ICMP target takes 0 to $most extra bytes" 255 -s -1 127.0.0.1
done
finish
