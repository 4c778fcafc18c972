#!/usr/bin/env bash
# Builds the unit, net and fault test programs under ThreadSanitizer (build-tsan) and under
# AddressSanitizer with UndefinedBehaviorSanitizer (build-asan), and runs the unit, net and fault tests
# in both trees at the same time. A sanitizer report fails the run even where the test that
# caused it passed: reports go to files, and any file found at the end is printed and counted.
# The Wine tests are left out (the Windows programs are not sanitized).
#   scripts/sanitize.sh [thread] [address]     (default: both)
set -u
cd "$(dirname "$0")/.."
root=$PWD
kinds=${*:-thread address}
jobs=$(nproc)
per=$(( jobs / 2 > 4 ? jobs / 2 : 4 ))
targets="unit_tests echo_probe echo_timing_test http_prober_run icmp_probe text_picture fault_probe trovik trovik-noadmin"
tests='^(unit|net|fault)/'
skipped='wine'

build() { # kind dir
  cmake -S . -B "$2" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVIK_SANITIZE="$1" >/dev/null &&
    cmake --build "$2" -j"$jobs" --target $targets >"$2/sanitize-build.log" 2>&1 ||
    { tail -30 "$2/sanitize-build.log"; return 1; }
}

run() { # kind dir
  local kind=$1 dir=$2 logs=$2/sanitizer-reports
  rm -rf "$logs"; mkdir -p "$logs"
  chmod 1777 "$logs" # some tests run the programs as nobody
  # halt_on_error: the first report ends the program, so its test fails as well.
  (cd "$dir" &&
    TROVIK_SANITIZER=$kind \
    TSAN_OPTIONS="log_path=$logs/tsan halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan_suppressions.txt" \
    ASAN_OPTIONS="log_path=$logs/asan detect_leaks=1 strict_string_checks=1 detect_stack_use_after_return=1" \
    LSAN_OPTIONS="suppressions=$root/scripts/lsan_suppressions.txt print_suppressions=0" \
    UBSAN_OPTIONS="log_path=$logs/ubsan print_stacktrace=1 halt_on_error=1" \
    ctest -j"$per" -R "$tests" -E "$skipped" --timeout 300 --output-on-failure >"$dir/sanitize-ctest.log" 2>&1)
  local status=$?
  local reports
  reports=$(find "$logs" -type f -size +0 | sort)
  echo "== $kind: $(grep -E '^(100%|[0-9]+%) tests passed' "$dir/sanitize-ctest.log")"
  if [ -n "$reports" ]; then
    echo "== $kind: $(echo "$reports" | wc -l) sanitizer report(s):"
    for f in $reports; do echo "-- $f"; head -60 "$f"; done
    status=1
  fi
  # The failed tests' own lines (the checks that said FAIL) and the summary of which failed.
  [ $status -eq 0 ] || grep -E 'FAIL|Failed|\*\*\*' "$dir/sanitize-ctest.log" | head -60
  return $status
}

start=$(date +%s)
pids=()
for kind in $kinds; do
  case $kind in thread) dir=$root/build-tsan ;; address) dir=$root/build-asan ;; *) echo "unknown: $kind"; exit 2 ;; esac
  mkdir -p $dir
  ( build $kind $dir && run $kind $dir ) >"$dir/sanitize.out" 2>&1 &
  pids+=($!)
done
status=0
i=0
for kind in $kinds; do
  wait "${pids[$i]}" || status=1
  case $kind in thread) dir=$root/build-tsan ;; address) dir=$root/build-asan ;; esac
  cat "$dir/sanitize.out"
  i=$((i + 1))
done
echo "== sanitizers: $([ $status -eq 0 ] && echo passed || echo FAILED) in $(( $(date +%s) - start )) s"
exit $status
