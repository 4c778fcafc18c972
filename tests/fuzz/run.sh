#!/usr/bin/env bash
# Builds the fuzz targets with clang (build-fuzz/) and runs them side by side, each for a bounded
# time, starting from the seed corpus kept in tests/fuzz/corpus/<target>/. New inputs go to a working
# copy in build-tests/fuzz/corpus/<target>/, so a CI run leaves the repository as it was; a finding
# (crash, sanitizer report, failed check) is written to build-fuzz/findings/ and fails the run.
#
#   tests/fuzz/run.sh [--seconds N] [--merge] [target ...]
#     --seconds N   time per target (default 45)
#     --merge       afterwards, fold what the run found into tests/fuzz/corpus/ (smallest set that
#                   keeps the coverage) - for long runs by hand, then commit the corpus
#   targets: echo_reply echo_service http_text arguments text_layout metrics_request (default: all)
#
# By hand, longer: tests/fuzz/run.sh --seconds 3600 --merge http_text
# One input again:  build-fuzz/http_text_fuzz build-fuzz/findings/http_text/crash-...
# echo_service needs root: it runs in a network namespace of its own, with ICMP datagram
# sockets opened there (net.ipv4.ping_group_range); without root it is skipped.
set -u
cd "$(dirname "$0")/../.."
root=$PWD
seconds=45
merge=""
targets=""
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --merge) merge=1; shift ;;
    -*) echo "unknown option $1"; exit 2 ;;
    *) targets="$targets $1"; shift ;;
  esac
done
targets=${targets:-echo_reply echo_service http_text arguments text_layout metrics_request}
build=$root/build-fuzz

command -v clang++ >/dev/null || { echo "fuzz: clang++ is not installed (scripts/install-deps.sh test)"; exit 1; }
cmake -S tests/fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
  cmake --build "$build" -j"$(nproc)" >"$build/build.log" 2>&1 || { tail -30 "$build/build.log"; exit 1; }

start=$(date +%s)
pids=() names=()
for t in $targets; do
  work=$build/corpus/$t findings=$build/findings/$t
  rm -rf "$findings"; mkdir -p "$work" "$findings"
  cp -n "$root/tests/fuzz/corpus/$t"/* "$work"/ 2>/dev/null
  run=("$build/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$findings/" "$work")
  if [ "$t" = echo_service ]; then
    if [ "$(id -u)" -ne 0 ]; then echo "fuzz: echo_service skipped (needs root for its namespace)"; continue; fi
    run=(unshare --net sh -c 'ip link set lo up && sysctl -q -w net.ipv4.ping_group_range="0 2147483647" && exec "$@"' sh "${run[@]}")
  fi
  # libFuzzer's own time limit bounds it; timeout only catches a hang of the harness itself.
  timeout -k 5 $((seconds + 60)) "${run[@]}" >"$build/$t.log" 2>&1 &
  pids+=($!) names+=("$t")
done
status=0
for i in "${!pids[@]}"; do
  t=${names[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$t.log")
    echo "fuzz: $t passed: $runs inputs in $seconds s, corpus $(ls "$build/corpus/$t" | wc -l)"
  else
    status=1
    echo "fuzz: $t FAILED (log $build/$t.log, input in $build/findings/$t/):"
    grep -v -E '^(#[0-9]+|INFO:|MS:|base unit:|0x)' "$build/$t.log" | tail -40
  fi
done
if [ -n "$merge" ]; then
  for t in "${names[@]}"; do
    mkdir -p "$build/merged/$t"
    "$build/${t}_fuzz" -merge=1 "$build/merged/$t" "$root/tests/fuzz/corpus/$t" "$build/corpus/$t" >/dev/null 2>&1 &&
      { rm -f "$root/tests/fuzz/corpus/$t"/*; cp "$build/merged/$t"/* "$root/tests/fuzz/corpus/$t"/; rm -rf "$build/merged/$t"; }
    echo "fuzz: $t corpus now $(ls "$root/tests/fuzz/corpus/$t" | wc -l) inputs"
  done
fi
echo "fuzz: $([ $status -eq 0 ] && echo passed || echo FAILED) in $(( $(date +%s) - start )) s"
exit $status
