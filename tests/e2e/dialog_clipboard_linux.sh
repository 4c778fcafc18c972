# Copy and paste in the Linux start dialog under Xvfb, against xclip as the other X client:
# CLIPBOARD pasted with Ctrl+V and Shift+Insert, PRIMARY with the middle button, the first line
# of a text with line breaks, a text sent in INCR chunks, characters beyond Latin-1; a pasted
# target starts the monitor; Ctrl+C, Shift+arrows and the mouse's selection copy out; double and
# triple clicks select a word and the whole field.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/e2e/dialog_lib.sh"
command -v xclip >/dev/null || skip "xclip is not installed"
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1 HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME/trovik"
RUN=$BUILD_DIR/trovik
SUFFIX=" - trovik testbuild-60-gd961-dirty"
# An http:// target on a closed loopback port: the monitor opens without raw sockets, and
# nothing leaves the machine.
TARGET_CLIP=http://127.0.0.1:9/clip
TARGET_PRIMARY=http://127.0.0.1:9/primary
# Client coordinates of the target field: character k's cell starts at x = 6 + 6 k.
FIELD_Y=42
cell_x() { echo $((6 + 6 * $1)); }

# Puts the contents of file $2 on selection $1 with xclip, which serves it until another client
# takes the selection over, and waits until it answers; CLIP_PID = that xclip.
clip_in() { # selection file
  xclip -selection "$1" -quiet <"$2" >/dev/null 2>&1 &
  CLIP_PID=$!
  kill_later $CLIP_PID
  local i
  for i in $(seq 100); do
    xclip -o -selection "$1" -t TARGETS 2>/dev/null | grep -q UTF8_STRING && return 0
    sleep 0.05
  done
  fail "xclip does not serve $1"
}
# Puts the printf format's text on the selection.
clip_text() { # selection format
  printf "$2" >"$WORK/clip"
  clip_in "$1" "$WORK/clip"
}
clip_out() { timeout 5 xclip -o -selection "$1" 2>/dev/null; }
# Reads the selection until it holds $2 (a key sent is handled a little later); prints the last.
clip_wait() { # selection expected
  local i got=""
  for i in $(seq 50); do
    got=$(clip_out "$1")
    [ "$got" = "$2" ] && break
    sleep 0.1
  done
  printf '%s' "$got"
}

# Reads the focused field through CLIPBOARD: a # typed at its end (so that an empty field
# copies too), Ctrl+A Ctrl+C, the # taken out again. Keys wait in the dialog for a paste on
# its way, so these act on the pasted text; CLIPBOARD is read until the copy has come.
check_field() { # name expected
  local got
  keys End numbersign ctrl+a ctrl+c
  got=$(clip_wait clipboard "$2#")
  check_eq "$1" "$2" "${got%#}"
  keys End BackSpace
}

# --- Ctrl+V pastes CLIPBOARD over the selected history; of two lines the first is the
# target, and the Enter pressed right after it runs that.
printf '%s' "old.example" >"$XDG_CONFIG_HOME/trovik/history"
clip_text clipboard "$TARGET_CLIP\nsecond line\n"
open_dialog "Ctrl+V" && {
  keys ctrl+a ctrl+v Return
  expect_monitor "Ctrl+V" "$TARGET_CLIP"
}

# --- The middle button pastes PRIMARY where it is clicked; Enter runs it.
clip_text primary "$TARGET_PRIMARY\n"
# No history: a selection of ours would be PRIMARY.
rm -f "$XDG_CONFIG_HOME/trovik/history"
open_dialog "middle button" && {
  type_text "/x"
  xdotool mousemove --window "$DIALOG" "$(cell_x 0)" $FIELD_Y click 2
  keys Return
  expect_monitor "middle button: pasted at the click, before the typed text" "$TARGET_PRIMARY/x"
}

# --- Texts pasted into the target field, read back through CLIPBOARD with Ctrl+A Ctrl+C.
open_dialog "pasted texts" && {
  # name | keys | text put on CLIPBOARD (printf format) | the field afterwards
  while IFS='|' read -r name how text expected; do
    clip_text clipboard "$text"
    keys ctrl+a BackSpace
    keys $how
    check_field "paste $name" "$(printf "$expected")"
  done <<'EOF'
with Ctrl+V|ctrl+v|plain.example|plain.example
with Shift+Insert|shift+Insert|shift.example|shift.example
of lines, CR LF|ctrl+v|first.example\r\nsecond\r\n|first.example
beginning with a line break|ctrl+v|\nsecond|
with tab and control characters|ctrl+v|a\tb\001c\177d\000e\300\200f|abcdef
beyond Latin-1|ctrl+v|x\342\202\254y\303\274z|x?y\303\274z
EOF

  # A long text comes in INCR chunks (xclip sends more than 1 MB so): its first line is kept.
  { printf 'incr.example\n'; head -c 3000000 /dev/zero | tr '\0' x; } >"$WORK/clip"
  clip_in clipboard "$WORK/clip"
  keys ctrl+a BackSpace ctrl+v
  check_field "paste in INCR chunks: the first line" "incr.example"
  # One long line fills the field to its limit of 1023 characters and no further.
  head -c 5000 /dev/zero | tr '\0' y >"$WORK/clip"
  clip_in clipboard "$WORK/clip"
  keys ctrl+a BackSpace ctrl+v
  check_field "paste of 5000 characters: 1023 kept" "$(head -c 1023 /dev/zero | tr '\0' y)"

  # An owner that does not answer (xclip stopped): the keys typed after Ctrl+V wait for it
  # only so long, then act as typed.
  clip_text clipboard "never.pasted"
  kill -STOP "$CLIP_PID"
  on_exit "kill_if_same $CLIP_PID $(proc_start $CLIP_PID) -CONT" # a stopped process takes no TERM
  keys ctrl+a BackSpace ctrl+v
  type_text "typed"
  check_field "paste from an owner that does not answer: given up" "typed"
  kill -CONT "$CLIP_PID"

  # Copying out: Shift+arrows, Shift+Home, the mouse's selection; PRIMARY follows them.
  clip_text clipboard abcdefgh
  keys ctrl+a BackSpace ctrl+v
  check_field "copy: Ctrl+A Ctrl+C" "abcdefgh"
  keys Home shift+Right shift+Right shift+Right ctrl+c
  check_eq "copy: Shift+Right three times" "abc" "$(clip_wait clipboard abc)"
  check_eq "copy: Shift+arrows set PRIMARY" "abc" "$(clip_wait primary abc)"
  keys End Left shift+Home ctrl+c
  check_eq "copy: Shift+Home from the last-but-one" "abcdefg" "$(clip_wait clipboard abcdefg)"
  xdotool mousemove --window "$DIALOG" "$(cell_x 2)" $FIELD_Y mousedown 1 mousemove --window "$DIALOG" "$(cell_x 5)" $FIELD_Y mouseup 1
  check_eq "copy: the mouse's selection is PRIMARY" "cde" "$(clip_wait primary cde)"
  # Typing replaces the selection, Ctrl+X cuts, Ctrl+V puts the cut text back.
  type_text "Z"
  check_field "copy: typing replaces the selection" "abZfgh"
  keys Home Right shift+Right ctrl+x ctrl+v ctrl+v
  check_field "copy: Ctrl+X cuts, Ctrl+V pastes it twice" "abbZfgh"
  # A request whose requesting window is gone before the answer leaves the dialog as it was.
  python3 "$SOURCE_DIR/tests/lib/hostile_requestor.py"
  check_field "copy: after a request whose window is gone" "abbZfgh"
  keys Escape
  check_exit "pasted texts: Escape" 255 "$PID"
}

# --- Double-click selects a word as the Windows dialog's fields do (the stretch between two
# places where a line may break; at such a place, the word before it), triple-click the whole
# field; the selection is PRIMARY. Clicks too far apart in time are single clicks.
# Clicking cell_x k + 1 puts the caret before character k, cell_x k + 4 after it.
before() { echo $(($(cell_x "$1") + 1)); }
after() { echo $(($(cell_x "$1") + 4)); }
open_dialog "clicks" && {
  # name | text | x | clicks | what is selected
  while IFS='|' read -r name text x clicks expected; do
    keys ctrl+a BackSpace
    type_text "$text"
    xdotool mousemove --window "$DIALOG" "$x" $FIELD_Y click --repeat "$clicks" --delay 60 1
    check_eq "clicks: $name" "$expected" "$(clip_wait primary "$expected")"
  done <<EOF
double, inside a word|ab.cd/ef gh-ij  kl,mn|$(after 6)|2|ef 
double, before a word's first character: the word before|ab.cd/ef gh-ij  kl,mn|$(before 6)|2|ab.cd/
double, at the start|ab.cd/ef gh-ij  kl,mn|$(cell_x 0)|2|ab.cd/
double, between two spaces: the word with both|ab.cd/ef gh-ij  kl,mn|$(before 15)|2|ij  
double, beyond the end: the last word|ab.cd/ef gh-ij  kl,mn|$(cell_x 25)|2|kl,mn
double, after a hyphen|ab.cd/ef gh-ij  kl,mn|$(after 12)|2|ij  
double, a URL's scheme|http://h.ex/p?q=1&r=2|$(after 2)|2|http://
double, a URL's host|http://h.ex/p?q=1&r=2|$(after 9)|2|h.ex/
double, a URL's query|http://h.ex/p?q=1&r=2|$(after 16)|2|q=1&r=2
triple: the whole field|ab.cd/ef gh-ij  kl,mn|$(after 9)|3|ab.cd/ef gh-ij  kl,mn
EOF
  # Typing replaces what a triple-click selected; a fourth click is a single one again, and
  # two clicks 0.8 s apart are two single ones: the caret only moves.
  while IFS='|' read -r name x clicks delay expected; do
    keys ctrl+a BackSpace
    type_text "one two"
    xdotool mousemove --window "$DIALOG" "$x" $FIELD_Y click --repeat "$clicks" --delay "$delay" 1
    type_text "Z"
    check_field "clicks: $name" "$expected"
  done <<EOF
typing over a triple-click's selection|$(before 1)|3|60|Z
a fourth click|$(before 1)|4|60|oZne two
two clicks 0.8 s apart|$(before 5)|2|800|one tZwo
EOF
  keys Escape
  check_exit "clicks: Escape" 255 "$PID"
}
finish
