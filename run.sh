#!/usr/bin/env bash
# Installs what is missing, builds, and runs the monitor on the given targets (default 127.0.0.1).
# Without a display it runs under Xvfb for a few seconds and saves a screenshot.
set -eu
cd "$(dirname "$0")"
scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target trovik trovik-noadmin
[ $# -gt 0 ] || set -- 127.0.0.1

# trovik needs raw sockets (root or cap_net_raw); trovik-noadmin needs ping_group_range.
program=build/trovik-noadmin
if [ "$(id -u)" -eq 0 ] || getcap build/trovik 2>/dev/null | grep -q cap_net_raw; then
  program=build/trovik
fi

if [ -n "${DISPLAY:-}" ]; then
  exec "$program" "$@"
fi
shot=$PWD/build/screenshot.png
display=:77
Xvfb $display -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
sleep 1
DISPLAY=$display "$program" "$@" &
pid=$!
sleep 5
DISPLAY=$display xwd -root -silent | convert xwd:- "$shot" 2>/dev/null || DISPLAY=$display xwd -root -silent -out "${shot%.png}.xwd"
kill $pid 2>/dev/null || true
echo "no display: ran $program $* under Xvfb for 5 s; screenshot in $shot"
