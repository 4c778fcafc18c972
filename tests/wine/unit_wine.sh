# The unit tests of the portable code, built for Windows, under Wine. The death tests stay on
# Linux: their fatal path ends in a message box that would wait for a click.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/wine.sh"
UNIT=$BUILD_WIN_DIR/tests/unit_windows/unit_tests.exe
[ -f "$UNIT" ] || skip "no Windows unit tests in $BUILD_WIN_DIR"
setup_wine
unset DISPLAY
wine "$UNIT" --gtest_filter='-*DeathTest*' >"$WORK/unit.log" 2>&1
status=$?
grep -E '^\[ +(PASSED|FAILED) +\]|Failure$|^\[  FAILED  \]' "$WORK/unit.log"
check_eq "unit tests under Wine: status" 0 "$status"
grep -q '^\[  PASSED  \] [1-9][0-9]* tests\?\.' "$WORK/unit.log" && pass "unit tests under Wine ran" \
  || { tail -20 "$WORK/unit.log"; fail "no test passed under Wine"; }
finish
