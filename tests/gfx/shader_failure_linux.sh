# A shader program the driver cannot build: the driver's log and the failure on standard error,
# a box that says which program, and status -1 once it is answered; each of the kit's three
# programs in turn.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/e2e/dialog_lib.sh"
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
SHIM=$BUILD_DIR/tests/libshader_break.so
[ -f "$SHIM" ] || SHIM=$(find "$BUILD_DIR" -name 'libshader_break.so' | head -1)

for case in "atlas:the text and shapes" "strips:the bars" "layer:the outlined text"; do
  word=${case%%:*} name=${case#*:}
  TROVIK_BREAK_SHADER=$word LD_PRELOAD=$SHIM "$BUILD_DIR/trovik-noadmin" 127.0.0.1 \
    >"$WORK/out" 2>"$WORK/err" </dev/null &
  PID=$!
  if box=$(wait_window '^Error$' 20); then
    pass "$word: a box"
    xdotool windowfocus --sync "$box" 2>/dev/null
    keys Return
  else
    fail "$word: no box"
    kill "$PID"
  fi
  check_exit "$word: status" 255 "$PID"
  check_eq "$word: the failure" "Error: fragment shader compilation failed!" "$(head -1 "$WORK/err")"
  [ "$(grep -cv '^Error\|^Could not' "$WORK/err")" -gt 0 ] && pass "$word: the driver's log" \
    || fail "$word: no log from the driver"
  check_eq "$word: the box's text" \
    "Could not build the OpenGL shader program for $name (OpenGL 2.0 with GLSL 1.10 is needed)" \
    "$(grep '^Could not' "$WORK/err")"
done
finish
