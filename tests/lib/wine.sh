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

# Presses Enter on the message box of a Windows program, once it is shown.
dismiss_wine_box() { # caption
  local id
  id=$(wait_window "^$1\$" 30) || return 1
  xdotool windowfocus --sync "$id" 2>/dev/null
  xdotool key Return
}
