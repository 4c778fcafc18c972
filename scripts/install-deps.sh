#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages, when something is missing.
# Usage: scripts/install-deps.sh [run|test|bench]   (bench: the test list and the tools bench/run.sh compares with)
# apache2-bin is the server without its service: the tests start their own on loopback ports.
set -eu
mode=${1:-test}
packages="build-essential cmake pkg-config python3 libx11-dev libgl-dev libgl1-mesa-dri xvfb x11-utils x11-apps xdotool imagemagick libcap2-bin libcap-dev libstb-dev libssl-dev libunibreak-dev"
if [ "$mode" = test ] || [ "$mode" = bench ]; then
  packages="$packages libgtest-dev googletest mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64
    iproute2 vde2 nftables tcpdump imagemagick procps psmisc iputils-ping libcap2-bin desktop-file-utils xclip python3-xlib xfce4-settings dbus-daemon linux-perf
    clang libclang-rt-dev util-linux apache2-bin nginx prometheus openssl"
fi
if [ "$mode" = bench ]; then
  packages="$packages fping httping"
fi
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
