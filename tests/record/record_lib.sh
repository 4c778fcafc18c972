# Helpers of the recording tests; sourced after common.sh, never run.
key() { # window-id key
  xdotool windowfocus --sync "$1" 2>/dev/null
  xdotool key --clearmodifiers "$2"
}
# Waits (up to $2 s) until the command in $1 succeeds.
wait_for() { # command seconds
  local i
  for i in $(seq $(($2 * 10))); do
    eval "$1" && return 0
    sleep 0.1
  done
  return 1
}
lines_of() { local n; n=$(grep -c "$2" "$1" 2>/dev/null); echo "${n:-0}"; } # file pattern (0 if no file yet)
# A free TCP port on loopback, as the kernel hands one out.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# One sample's value from a metrics text: metric name and the labels as printed.
metric() { # file name labels
  awk -v key="$2{$3}" '$1 == key { print $2 }' "$1"
}
