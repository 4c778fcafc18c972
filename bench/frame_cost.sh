#!/usr/bin/env bash
# Frame cost of the monitor in Mesa's software GL under a private Xvfb: CPU ms, wall ms, draw
# calls and vertices per frame for 1, 10 and 50 hosts. Prints a table; no pass or fail.
# Usage: bench/frame_cost.sh [BUILD_DIR]   (builds frame_cost_bench there first)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
cmake --build "$build" --target frame_cost_bench >/dev/null
display=""
for n in $(seq 150 250); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
  display=:$n
  break
done
Xvfb $display -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
for i in $(seq 100); do [ -e /tmp/.X11-unix/X${display#:} ] && break; sleep 0.05; done
export DISPLAY=$display LIBGL_ALWAYS_SOFTWARE=1
echo "Frame cost in $(FRAME_COST_RENDERER=1 "$build/bench/frame_cost_bench" 1 1 graph) under Xvfb, 320 x 155 pixels per host"
echo "| hosts | view      | frames | CPU ms/fr | wall ms/fr | draws/fr   | vertices/fr  |"
echo "|------:|-----------|-------:|----------:|-----------:|-----------:|-------------:|"
for hosts in 1 10 50; do
  frames=$((hosts >= 50 ? 40 : hosts >= 10 ? 100 : 300))
  for view in graph both histogram; do
    "$build/bench/frame_cost_bench" $hosts $frames $view
  done
done
