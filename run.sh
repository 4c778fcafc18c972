#!/usr/bin/env bash
# Installs what is missing, builds, and runs the monitor on the given targets (default 127.0.0.1).
# Without a display it runs under Xvfb for a few seconds and saves a screenshot.
set -eu
cd "$(dirname "$0")"
scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target trovik trovik-noadmin
# Bare words are targets (each passed as -h); options keep their values as they are.
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    -4|-6|-k|--insecure) args+=("$1"); shift ;;
    -*) args+=("$1"); [ $# -gt 1 ] && args+=("$2") && shift; shift ;;
    *) args+=(-h "$1"); shift ;;
  esac
done
printf '%s\n' "${args[@]}" | grep -qx -- -h || args+=(-h 127.0.0.1)
set -- "${args[@]}"

# trovik needs raw sockets (root or cap_net_raw); trovik-noadmin needs ping_group_range.
program=build/trovik-noadmin
if [ "$(id -u)" -eq 0 ] || getcap build/trovik 2>/dev/null | grep -q cap_net_raw; then
  program=build/trovik
fi

if [ -n "${DISPLAY:-}" ]; then
  exec "$program" "$@"
fi

# No display: a private Xvfb on the first free display number.
display=""
for n in $(seq 77 177); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
  display=:$n
  break
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
Xvfb $display -screen 0 1280x1024x24 -nolisten tcp >build/xvfb.log 2>&1 &
xvfb=$!
pid=""
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; kill $xvfb 2>/dev/null' EXIT
for i in $(seq 100); do
  [ -e /tmp/.X11-unix/X${display#:} ] && break
  kill -0 $xvfb 2>/dev/null || break
  sleep 0.05
done
if ! [ -e /tmp/.X11-unix/X${display#:} ] || ! kill -0 $xvfb 2>/dev/null; then
  echo "Xvfb did not come up on $display; its output:" >&2
  cat build/xvfb.log >&2
  exit 1
fi
seconds=5
DISPLAY=$display LIBGL_ALWAYS_SOFTWARE=1 "$program" "$@" &
pid=$!
sleep $seconds
kill -0 $pid 2>/dev/null || { wait $pid || true; echo "$program ended before the screenshot" >&2; exit 1; }
shot=$PWD/build/screenshot.png
# The window alone when it can be found, else the whole screen.
window=$( (DISPLAY=$display xdotool search --pid $pid 2>/dev/null || DISPLAY=$display xdotool search --class '^Trovik$' 2>/dev/null) | head -1 || true)
if [ -n "$window" ]; then
  DISPLAY=$display xwd -id "$window" -silent >build/screenshot.xwd
else
  DISPLAY=$display xwd -root -silent >build/screenshot.xwd
fi
if convert xwd:build/screenshot.xwd "$shot" 2>/dev/null; then
  rm -f build/screenshot.xwd
else
  shot=$PWD/build/screenshot.xwd
fi
echo "no display: ran $program $* under Xvfb for $seconds s; screenshot in $shot"
