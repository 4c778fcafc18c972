# The start dialog of trovik.exe under Wine (filled in below).
source "$SOURCE_DIR/tests/lib/common.sh"
skip "not written yet"
