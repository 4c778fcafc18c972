#!/usr/bin/env bash
# Frame cost of the monitor in Mesa's software GL (llvmpipe) under a private Xvfb. Prints two
# tables; no pass or fail.
#   1. The real program (as root: raw ICMP to loopback addresses) with 1, 10, 50 and 100
#      targets, the graph alone and with the histogram over it (-m): presented frames/s, CPU %
#      of one core for the whole process and per thread group, draw calls and vertices per
#      frame, over 5 s after 7 s of warm-up (the probes then fill the window's 320 columns:
#      the steady state).
#   2. The frame code alone (frame_cost_bench: full rings, no probing): CPU and wall ms, draw
#      calls and vertices per frame, in the window the program would open.
# Usage: bench/frame_cost.sh [BUILD_DIR]   (builds what it needs there first)
#   BEFORE=OTHER_BUILD_DIR also runs both tables with that build's programs (an older tree,
#   built the same way), for a before/after comparison. VIEWS="graph" (or "both") limits the
#   live table to those views. LP_NUM_THREADS etc. pass through.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
cmake --build "$build" --target frame_cost_bench frame_counter trovik >/dev/null
work=$(mktemp -d)
fifo=$work/displayfd
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
read -r -t 20 n <"$fifo"
export DISPLAY=:$n LIBGL_ALWAYS_SOFTWARE=1
lib=$build/bench/libframe_counter.so

live_table() { # build_dir label
  echo
  echo "Live: $2 ($1/trovik), screen 1280 x 1024, CPU % of one core (schedstat), $(nproc) cores"
  echo "| targets | view  | frames/s | CPU %   | main % | llvmpipe % | probers % | draws/fr | vertices/fr |"
  echo "|--------:|-------|---------:|--------:|-------:|-----------:|----------:|---------:|------------:|"
  if [ "$(id -u)" -ne 0 ]; then echo "(needs root: raw ICMP)"; return; fi
  local targets view
  for targets in 1 10 50 100; do
    for view in ${VIEWS:-graph both}; do
      python3 "$here/live_cost.py" "$1/trovik" "$targets" "$lib" "$work" 7 5 "$view"
    done
  done
}

bench_table() { # build_dir label
  echo
  echo "Frame code alone: $2 ($1/bench/frame_cost_bench), $(FRAME_COST_RENDERER=1 "$1/bench/frame_cost_bench" 1 1 graph)"
  echo "| hosts | height | view      | frames | CPU ms/fr | wall ms/fr | draws/fr   | vertices/fr  |"
  echo "|------:|-------:|-----------|-------:|----------:|-----------:|-----------:|-------------:|"
  local hosts height frames view
  for hosts in 1 10 50 100; do
    height=$((155 * hosts > 1024 ? 1024 : 155 * hosts))
    frames=$((hosts >= 50 ? 40 : hosts >= 10 ? 100 : 300))
    for view in graph both histogram; do
      "$1/bench/frame_cost_bench" $hosts $frames $view $height
    done
  done
}

live_table "$build" "this tree"
[ -n "${BEFORE:-}" ] && live_table "$BEFORE" "before"
bench_table "$build" "this tree"
[ -n "${BEFORE:-}" ] && bench_table "$BEFORE" "before"
exit 0
