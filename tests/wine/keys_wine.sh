# Keys in the window of a Windows program under Wine: f and m switch the graph and the
# histogram (never both off), q ends the program with status 0. Each state is read from the
# client area's colours: graph = white bars (at -y 1000 its green lines lie above the band,
# so a graph-only frame has no green at all); histogram alone =
# filled green (0x33CC33) bars; histogram over the graph = light blue outlines.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/wine.sh"
source "$SOURCE_DIR/tests/wine/suite.sh"
wine_suite_start

state() { # prints graph / histogram / both / unclear, from the whole client area
  local counts white green fill light
  sleep 1.5 # a few frames
  counts=$(client_counts "$WID" 0 0 320 155)
  echo "$counts" >>"$WORK/states"
  white=$(client_counts "$WID" 0 148 320 7); white=$(count_of white "$white")
  green=$(count_of green "$counts") fill=$(count_of fill "$counts") light=$(count_of lightblue "$counts")
  if [ "$fill" -gt 0 ] && [ "$light" -eq 0 ] && [ "$green" -eq 0 ]; then echo histogram
  elif [ "$fill" -eq 0 ] && [ "$light" -gt 0 ] && [ "$white" -ge 700 ]; then echo both
  elif [ "$fill" -eq 0 ] && [ "$light" -eq 0 ] && [ "$white" -ge 700 ]; then echo graph
  else echo unclear; fi
}

start_exe trovik-noadmin.exe -y 1000 127.0.0.1
WID=$(window_id "127.0.0.1 - trovik testbuild-60-gd961" 30) || { fail "no window"; finish; }
sleep 4
check_eq "at start" graph "$(state)"
press "$WID" f
check_eq "f: graph off, histogram on" histogram "$(state)"
press "$WID" m
check_eq "m: histogram off, graph back on" graph "$(state)"
press "$WID" m
check_eq "m again: histogram over the graph" both "$(state)"
press "$WID" f
check_eq "f with both: histogram alone" histogram "$(state)"
press "$WID" f
check_eq "f again: both" both "$(state)"
press "$WID" q
wait_exit $PID 20
check_eq "q: status" 0 "$STATUS"
[ "$FAILURES" -eq 0 ] || cat "$WORK/states"
finish
