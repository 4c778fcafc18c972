# Sends the system refuses, in the probe logs of trovik and trovik-noadmin side by side under Xvfb:
# see failed_send_lib.sh.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/net/icmp_lib.sh"
source "$SOURCE_DIR/tests/record/record_lib.sh"
need_root "raw ICMP sockets and namespaces"
for t in Xvfb xdotool python3 ping; do command -v $t >/dev/null || skip "$t is not installed"; done
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1
mkdir -p "$WORK/run"
source "$SOURCE_DIR/tests/record/failed_send_lib.sh"
start_failed() { # name
  ip netns exec $FS "$BUILD_DIR/$1" -p 0.1 -l "$WORK/run/$1.csv" -t "failed $1 $$" $TARGET \
    >"$WORK/$1.out" 2>"$WORK/$1.err" </dev/null &
  FAILED_PID=$!
  kill_later $FAILED_PID -9
}
failed_sends trovik trovik-noadmin
finish
