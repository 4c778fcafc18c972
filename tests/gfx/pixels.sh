# The pixel tests of the drawing kit, in a private Xvfb with Mesa's software GL.
source "$SOURCE_DIR/tests/lib/common.sh"
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
if "$BUILD_DIR/tests/gfx_pixel_test"; then pass "pixel tests"; else fail "pixel tests"; fi
finish
