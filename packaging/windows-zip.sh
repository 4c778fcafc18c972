#!/usr/bin/env bash
# Builds the Windows programs and packs them with a README into one zip.
# Usage: packaging/windows-zip.sh [x86_64|i686]   (default x86_64; i686 builds into build-win32)
set -eu
cd "$(dirname "$0")/.."
arch=${1:-x86_64}
case $arch in
  x86_64) dir=build-win ;;
  i686) dir=build-win32 ;;
  *) echo "usage: $0 [x86_64|i686]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-$arch.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j"$(nproc)" --target zip
ls "$PWD/$dir"/trovik-*-windows-*.zip
