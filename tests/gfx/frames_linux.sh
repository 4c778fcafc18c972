# Whole frames of the monitor under Xvfb with Mesa's software GL, pixel for pixel against the
# pictures in golden/. TROVIK_GOLDEN_WRITE=1 writes the pictures instead (from a tree whose
# drawing is known good).
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/gfx/frames_lib.sh"
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
check_frames linux "$BUILD_DIR/tests/frame_golden"
finish
