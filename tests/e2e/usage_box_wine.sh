# The Windows programs under Wine: the usage box, dismissed with Enter, ends with status -1.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/wine.sh"
start_xvfb
setup_wine
for program in trovik.exe trovik-noadmin.exe; do
  wine "$BUILD_WIN_DIR/$program" -m >"$WORK/out" 2>&1 &
  pid=$!
  dismiss_wine_box trovik || fail "$program: no box captioned trovik"
  wait_status $pid 30 >/dev/null
  check_eq "$program -m: status" 255 "$WAIT_STATUS"
done
finish
