# Wine for the Windows programs: a fresh prefix per test run. Source after common.sh.
setup_wine() {
  command -v wine >/dev/null || skip "wine is not installed"
  [ -f "$BUILD_WIN_DIR/trovik.exe" ] || skip "no Windows build in $BUILD_WIN_DIR"
  export WINEPREFIX=$WORK/wineprefix TMPDIR=$WORK/winetmp
  mkdir -p "$TMPDIR"
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  on_exit "wineserver -k"
}

# Ends the prefix's server and waits for it to go. Wine's sockets are made by the server, in its
# own network namespace: before programs run in a namespace, the server that setup_wine (or any
# command outside) started must be gone, or they join it while it lingers and probe from this
# machine's namespace (seen: a peer in the test bed never answered).
end_wineserver() {
  wineserver -k 2>/dev/null
  wineserver -w
}

# The prefix's server, kept until the test ends (setup_wine's wineserver -k), started through the
# command given if any ("ip netns exec NAME": in that namespace). Left to itself it shuts down
# about 1.5 s after the last program of the prefix ended, and a program started about then waits
# a second or two more for the old server to go and a new one to come (a 4 s wintext.exe run took
# 4.4 s started 1.45 s after, 6.3 s at 1.49 s, 5.4 s from 1.5 s on), while a test starts its
# programs one right after the other.
keep_wineserver() { # [command...]
  end_wineserver
  "$@" wineserver -p 3600 </dev/null >/dev/null 2>&1
}

# Presses Enter on the message box of a Windows program, once it is shown.
dismiss_wine_box() { # caption
  local id
  id=$(wait_window "^$1\$" 30) || return 1
  xdotool windowfocus --sync "$id" 2>/dev/null
  xdotool key Return
}

# The echo net tests' driver (tests/net/echo_probe.cpp), built for Windows against the Windows
# build's libraries (the Windows build has no test targets); skips when they are not there.
# Calls setup_wine.
build_echo_probe_exe() { # output
  local cxx=x86_64-w64-mingw32-g++-posix f
  command -v $cxx >/dev/null || skip "$cxx is not installed"
  for f in trovik-noadmin.exe libtrovik_echo_icmp.a libtrovik_common.a; do
    [ -f "$BUILD_WIN_DIR/$f" ] || skip "no $f in $BUILD_WIN_DIR"
  done
  setup_wine
  $cxx -std=c++20 -O1 -D__USE_MINGW_ANSI_STDIO=1 -DWIN_USE_NO_ADMIN_PING -I"$SOURCE_DIR" \
    "$SOURCE_DIR/tests/net/echo_probe.cpp" "$SOURCE_DIR/core/version.cpp" \
    "$BUILD_WIN_DIR/libtrovik_echo_icmp.a" "$BUILD_WIN_DIR/libtrovik_common.a" \
    -lws2_32 -liphlpapi -lsecur32 -lcrypt32 -luser32 -lgdi32 -lopengl32 -ladvapi32 -lwinmm -static -o "$1" \
    || { echo "cannot build echo_probe.exe"; exit 1; }
}
