# The start dialog of a Windows program under Wine, started without arguments: its controls
# and defaults, a target typed and accepted with Enter (the program runs on it and Wine's
# registry keeps it as HKCU\Software\trovik history), the history shown at the next start,
# Escape and Close (status -1), Ping with an empty target (usage box), a 200-character target
# cut to 127 characters for the run and for the history, and double and triple clicks in a field.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/wine.sh"
source "$SOURCE_DIR/tests/wine/suite.sh"
wine_suite_start
exe=trovik-noadmin.exe version=testbuild-60-gd961

history() {
  wine reg query 'HKCU\Software\trovik' /v history 2>/dev/null | tr -d '\r' | sed -n 's/^ *history *REG_SZ *//p'
}
field() { awk -F'\t' -v id="$1" '$1 == id && $2 == "Edit" { print $5 }' "$WORK/dialog"; }

open_dialog() { # label: starts the program without arguments; DLG = the dialog's X window
  start_exe $exe
  read_window trovik 30 >"$WORK/dialog"
  grep -q $'^window\t#32770\ttrovik$' "$WORK/dialog" || { fail "$1: no dialog captioned trovik"; return 1; }
  DLG=$(window_id trovik 10) || { fail "$1: no X window for the dialog"; return 1; }
}

# First start: no history yet.
if open_dialog "first start"; then
  check_eq "controls" "$(printf '%s\n' \
    "0 Static Usage: trovik [host] [period] [extra size] [y-axis scaling]" \
    "0 Static [host]                 -- domain or IP address of icmp ping, or http://host" \
    "0 Static [period]               -- period in seconds (optional), default is 0.02" \
    "0 Static [extra size]           -- ping packet extra size (above 12), optional, default = 0" \
    "0 Static [const y-axis scaling] -- use a fixed scaling factor instead of auto scaling" \
    "3 Edit " "4 Edit 0.02" "5 Edit 0" "6 Edit " "7 Button &Ping" "8 Button &Close")" \
    "$(awk -F'\t' '$1 != "window" && $3 == 1 { print $1 " " $2 " " $5 }' "$WORK/dialog")"
  check_eq "no history before the first run" "" "$(history)"
  # Every label whole: its text, drawn in the control's font with its word breaks, takes no
  # more than the part of the control inside the client area, and the picture shows no ink at
  # the client area's right edge.
  wine "$WINTEXT" trovik 5 layout 2>/dev/null | tr -d '\r' >"$WORK/layout"
  read -r cx cy cw ch < <(awk -F'\t' '$1 == "client" { print $2, $3, $4, $5 }' "$WORK/layout")
  check_eq "label layouts read" 5 "$(grep -c '^label' "$WORK/layout")"
  check_eq "labels fit the visible part of their controls" "" "$(awk -F'\t' -v cw="$cw" -v ch="$ch" '$1 == "label" {
    w = ($3 + $5 > cw ? cw : $3 + $5) - $3; h = ($4 + $6 > ch ? ch : $4 + $6) - $4
    if ($7 > w || $8 > h) printf "label at %d,%d needs %dx%d, shows %dx%d; ", $3, $4, $7, $8, w, h }' "$WORK/layout")"
  xwd -root -silent | convert xwd:- -crop "${cw}x${ch}+${cx}+${cy}" +repage "$WORK/labels.png"
  check_eq "labels whole: no text in the client area's right 10 columns" 0 "$(right_edge_marks "$WORK/labels.png" 10)"
  press "$DLG" $(echo 127.0.0.1 | sed 's/./& /g; s/\./period/g') Return
  if wid=$(window_id "127.0.0.1 - trovik $version" 30); then
    pass "Enter runs the typed target"
    check_eq "history after the run" "127.0.0.1" "$(history)"
    press "$wid" q
  else
    fail "no window for the typed target"
  fi
  wait_exit $PID 20
  check_eq "accepted run, q: status" 0 "$STATUS"
fi

# Second start: the target field shows the history; Escape ends with -1.
if open_dialog "second start"; then
  check_eq "target field shows the history" "127.0.0.1" "$(field 3)"
  press "$DLG" Escape
  wait_exit $PID 20
  check_eq "Escape: status" 255 "$STATUS"
fi

# Close (Alt+C, the button's mnemonic) ends with -1 too.
if open_dialog "third start"; then
  press "$DLG" alt+c
  wait_exit $PID 20
  check_eq "Close: status" 255 "$STATUS"
fi

# Ping with the target field emptied: the usage box, -1, and the history stays.
if open_dialog "empty target"; then
  press "$DLG" End $(for i in $(seq 12); do echo BackSpace; done) Return
  text=""
  for i in $(seq 30); do
    text=$(box_text trovik 1)
    [ -n "$text" ] && break
  done
  case $text in "trovik $version Usage: trovik "*) pass "empty target: usage box" ;; *) fail "empty target: no usage box [$text]" ;; esac
  dismiss_wine_box trovik
  wait_exit $PID 20
  check_eq "empty target: status" 255 "$STATUS"
  check_eq "empty target: history kept" "127.0.0.1" "$(history)"
fi

# A 200-character target (an http:// target on a closed loopback port, so nothing leaves the
# machine) is cut to 127 characters: the window title and the history say so. The field has no
# horizontal scrolling, so typing stops at its width (some 25 characters); the text is put in
# with WM_SETTEXT, as an automation tool or a paste into a wider field would.
long="http://127.0.0.1:1/$(printf 'p%.0s' $(seq 181))"
cut=${long:0:127}
if open_dialog "long target"; then
  wine "$WINTEXT" trovik 5 3 "$long" 2>/dev/null | tr -d '\r' >"$WORK/dialog"
  check_eq "200 characters in the field" 200 "$(field 3 | tr -d '\n' | wc -c)"
  press "$DLG" Return
  if wid=$(window_id "$cut - trovik $version" 30); then
    pass "200 characters run as 127"
    press "$wid" q
  else
    fail "no window titled with the 127-character cut [$(xdotool search --name 'trovik' getwindowname %@ 2>/dev/null | head -3)]"
    kill $PID 2>/dev/null
  fi
  wait_exit $PID 20
  check_eq "history holds the 127-character cut" "$cut" "$(history)"
fi

# Clicks in the target field: a double-click selects a word (the edit field's own), a third
# click soon after it the whole field, two clicks 0.8 s apart only place the caret; the key
# typed next shows which.
if open_dialog "clicks"; then
  wine "$WINTEXT" trovik 5 layout 2>/dev/null | tr -d '\r' >"$WORK/layout"
  read -r cx cy < <(awk -F'\t' '$1 == "client" { print $2, $3 }' "$WORK/layout")
  read -r fx fy fh < <(awk -F'\t' '$1 == "field" && $2 == 3 { print $3, $4, $6 }' "$WORK/layout")
  # Left of the first character: the caret goes before it.
  x=$((cx + fx + 3)) y=$((cy + fy + fh / 2))
  while IFS='|' read -r name clicks delay expected; do
    wine "$WINTEXT" trovik 5 3 "ab.cd/ef gh" >/dev/null 2>&1
    sleep 0.6 # apart from the clicks before
    xdotool mousemove "$x" "$y" click --repeat "$clicks" --delay "$delay" 1
    press "$DLG" Z
    read_window trovik 5 >"$WORK/dialog"
    check_eq "clicks: $name" "$expected" "$(field 3)"
  done <<'EOF'
double: the first word|2|60|Zef gh
triple: the whole field|3|60|Z
two clicks 0.8 s apart|2|800|Zab.cd/ef gh
EOF
  press "$DLG" Escape
  wait_exit $PID 20
  check_eq "clicks: Escape" 255 "$STATUS"
fi
finish
