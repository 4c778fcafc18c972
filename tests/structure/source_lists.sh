# A C++ file in no source list fails the configuration, naming it: planted in a copy of the
# tree, in a folder of the program, among the Windows build's platform files and beside the
# Windows unit tests, each of which the Linux configuration does not build itself.
source "$SOURCE_DIR/tests/lib/common.sh"
mkdir -p "$WORK/tree"
for entry in "$SOURCE_DIR"/* "$SOURCE_DIR"/.[!.]*; do
  case ${entry##*/} in build* | .git | '.[!.]*') continue ;; esac
  cp -a "$entry" "$WORK/tree/"
done
planted="core/planted.cpp platform/win32/planted.cpp tests/unit_windows/planted.cpp"
for file in $planted; do echo "int Planted;" >"$WORK/tree/$file"; done
cmake -S "$WORK/tree" -B "$WORK/build" >"$WORK/configure.log" 2>&1
status=$?
[ "$status" -ne 0 ] && pass "the configuration fails" || fail "the configuration passed with files in no list"
named=$(sed -n 's/^  \(.*\) is in no source list.*/\1/p' "$WORK/configure.log" | sort | tr '\n' ' ')
check_eq "the files named" "$(printf '%s\n' $planted | sort | tr '\n' ' ')" "$named"
grep -q "3 source file(s) in no source list" "$WORK/configure.log" && pass "counted" \
  || { tail -30 "$WORK/configure.log"; fail "no count of the files"; }
finish
