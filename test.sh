#!/usr/bin/env bash
# Installs what is missing, builds the Linux and Windows programs, runs every test.
set -eu
cd "$(dirname "$0")"
scripts/install-deps.sh test
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-win -j"$jobs"
# The 32-bit Windows programs (manifest architecture X86): built so that it keeps compiling.
cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DTROVIK_WINDOWS_UNIT_TESTS=OFF >/dev/null
cmake --build build-win32 -j"$jobs"
cd build
# Half the cores: the GL, Wine and timing tests stay steady beside each other.
ctest --output-on-failure -j"$(( jobs > 3 ? jobs / 2 : 2 ))" "$@"
# Reliability: the unit and net tests again under ThreadSanitizer and AddressSanitizer+UBSan, and
# every fuzz target for a bounded time, side by side.
cd ..
tests/fuzz/run.sh & fuzz=$!
sanitizers=0
scripts/sanitize.sh || sanitizers=$?
wait $fuzz && [ $sanitizers -eq 0 ]
