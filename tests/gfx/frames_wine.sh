# The same whole frames drawn by the Windows build of the frame drawer under Wine (Wine's GL
# over the same Mesa), against the same golden pictures.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/wine.sh"
source "$SOURCE_DIR/tests/gfx/frames_lib.sh"
PROGRAM=$BUILD_DIR/tests/frame_golden_win32.exe
[ -f "$PROGRAM" ] || skip "no Windows frame drawer (needs x86_64-w64-mingw32-g++-posix)"
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
setup_wine
check_frames wine "$PROGRAM" wine
finish
