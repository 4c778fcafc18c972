# Sourced by the frame tests after common.sh: check_frames PLATFORM PROGRAM [RUNNER...] draws
# every fixture with PROGRAM and compares the picture with golden/FIXTURE.PLATFORM.ppm.gz where
# there is one (the text differs: the Windows runtime prints a negative NaN as "nan", glibc as
# "-nan"), else with golden/FIXTURE.ppm.gz.
# TROVIK_GOLDEN_WRITE=1 writes the pictures instead, from a tree whose drawing is known good:
# linux the shared ones, another platform only those that differ from them.
GOLDEN=$SOURCE_DIR/tests/gfx/golden
compare_frame() { python3 "$SOURCE_DIR/tests/gfx/compare_frames.py" "$1" "$2" >"$3"; }
check_frames() {
  local platform=$1 program=$2 fixture golden
  shift 2
  for fixture in $("$@" "$program" list | tr -d '\r'); do
    if ! "$@" "$program" "$fixture" "$WORK/$fixture.ppm" >"$WORK/$fixture.log" 2>&1; then
      fail "$fixture: not drawn"; cat "$WORK/$fixture.log"; continue
    fi
    golden=$GOLDEN/$fixture.$platform.ppm.gz
    [ -f "$golden" ] || golden=$GOLDEN/$fixture.ppm.gz
    if [ "${TROVIK_GOLDEN_WRITE:-}" = 1 ]; then
      mkdir -p "$GOLDEN"
      if [ "$platform" = linux ]; then
        gzip -9n <"$WORK/$fixture.ppm" >"$GOLDEN/$fixture.ppm.gz"
      elif ! compare_frame "$GOLDEN/$fixture.ppm.gz" "$WORK/$fixture.ppm" /dev/null; then
        gzip -9n <"$WORK/$fixture.ppm" >"$GOLDEN/$fixture.$platform.ppm.gz"
      fi
      pass "$fixture: written"
    elif compare_frame "$golden" "$WORK/$fixture.ppm" "$WORK/$fixture.diff"; then
      pass "$fixture: every pixel as in $(basename "$golden")"
    else
      fail "$fixture: $(head -1 "$WORK/$fixture.diff")"; tail -n +2 "$WORK/$fixture.diff"
      # Kept for a look at what was drawn.
      cp "$WORK/$fixture.ppm" "${TROVIK_FRAMES_KEEP:-/tmp}/trovik-frame-$platform-$fixture.ppm" 2>/dev/null || true
    fi
  done
}
