# The picture checks shared by the Linux and Wine tests; sourced after common.sh and record_lib.sh.
# Sets SHOT to the window's pixels as the X server has them, once two pictures in a row agree
# (the window has drawn its probes and stands still).
still_window() { # window-id
  local a b i
  for i in $(seq 40); do
    a=$(xwd -id "$1" -silent | convert xwd:- rgb:- | md5sum)
    sleep 0.3
    b=$(xwd -id "$1" -silent | convert xwd:- rgb:- | md5sum)
    [ "$a" = "$b" ] && { xwd -id "$1" -silent >"$WORK/window.xwd"; return 0; }
  done
  return 1
}
# Presses s, waits for one new picture in directory $2 and compares it, decoded by ImageMagick,
# with the window's pixels taken just before; then checks that the status text appeared. The
# pixels come from the X window $4 where that is not the one that takes the keys (Wine gives a
# GL client area an X window of its own).
check_picture() { # window-id directory label [pixel-window-id]
  local png
  PICTURE_DIR=$2 PICTURE_WINDOW=${4:-$1}
  still_window "$PICTURE_WINDOW" || { fail "$3: the window never stood still"; return; }
  key "$1" s
  if ! wait_for 'ls "$PICTURE_DIR"/trovik-*.png >/dev/null 2>&1' 10; then
    fail "$3: no picture in $2"
    return
  fi
  png=$(ls "$2"/trovik-*.png | head -1)
  sleep 0.3 # written whole before the status says so; the size is read below
  case $(basename "$png") in
    trovik-[0-9][0-9][0-9][0-9][0-1][0-9][0-3][0-9]-[0-2][0-9][0-5][0-9][0-6][0-9].png) pass "$3: named $(basename "$png")" ;;
    *) fail "$3: name $(basename "$png")" ;;
  esac
  check_eq "$3: PNG size is the window's" "$(convert xwd:"$WORK/window.xwd" -format %wx%h info:)" \
    "$(identify -format %wx%h "$png" 2>&1)"
  check_eq "$3: PNG pixels are the window's" "$(convert xwd:"$WORK/window.xwd" rgb:- | md5sum)" \
    "$(convert "$png" rgb:- | md5sum)"
  # The status text, red, says where it went.
  wait_for '[ "$(xwd -id "$PICTURE_WINDOW" -silent | convert xwd:- rgb:- | md5sum)" != "$(convert xwd:"$WORK/window.xwd" rgb:- | md5sum)" ]' 5
  red=$(xwd -id "$PICTURE_WINDOW" -silent | convert xwd:- -fill black +opaque red -fill white -opaque red -format "%[fx:mean*w*h]" info:)
  at_least "$3: the status text is drawn (red pixels)" "${red%.*}" 100
}
# Presses s three times at once (within one frame even at the fastest typing): three pictures
# of their own, under three names, the first of them the window's pixels as they stood; the
# others show the status text of the one before.
check_burst() { # window-id directory label [pixel-window-id]
  local before pngs png
  PICTURE_DIR=$2 BURST_BEFORE=$(ls "$2" | grep -c '^trovik-.*\.png$')
  still_window "${4:-$1}" || { fail "$3: the window never stood still"; return; }
  xdotool windowfocus --sync "$1" 2>/dev/null
  xdotool key --clearmodifiers --delay 1 s s s
  wait_for '[ "$(ls "$PICTURE_DIR" | grep -c "^trovik-.*\.png$")" -ge $((BURST_BEFORE + 3)) ]' 10
  sleep 0.3 # written whole before the status says so
  pngs=$(ls -tr "$2" | grep '^trovik-.*\.png$' | tail -n +$((BURST_BEFORE + 1)))
  check_eq "$3: three presses at once, three pictures" 3 "$(wc -w <<<"$pngs")"
  check_eq "$3: the first of them is the window's pixels" "$(convert xwd:"$WORK/window.xwd" rgb:- | md5sum)" \
    "$(convert "$2/$(head -1 <<<"$pngs")" rgb:- | md5sum)"
  for png in $pngs; do
    check_eq "$3: $png decodes to the window's size" "$(convert xwd:"$WORK/window.xwd" -format %wx%h info:)" \
      "$(identify -format %wx%h "$2/$png" 2>&1)"
  done
}
