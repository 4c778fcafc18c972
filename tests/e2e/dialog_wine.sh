# The start dialog of trovik.exe under Wine: the resource template with its dialog procedure,
# the remembered target in Wine's registry.
source "$SOURCE_DIR/tests/lib/common.sh"
source "$SOURCE_DIR/tests/lib/wine.sh"
source "$SOURCE_DIR/tests/e2e/dialog_lib.sh"
need_root "trovik.exe's raw ICMP socket and the packet capture"
command -v tcpdump >/dev/null || skip "tcpdump is not installed"
start_xvfb
setup_wine
RUN="wine $BUILD_WIN_DIR/trovik.exe"
SUFFIX=" - trovik testbuild-60-gd961-dirty"
TYPE_LONG=0 # the template's fields do not scroll: Windows takes typing up to their width
TOLERANCE=60 # the edit field's caret blinks

history_text() { wine reg query 'HKCU\Software\trovik' /v history 2>/dev/null | tr -d '\r' | awk '$1 == "history" && $2 == "REG_SZ" {print $3}'; }
set_history() { wine reg add 'HKCU\Software\trovik' /v history /t REG_SZ /d "$1" /f >/dev/null 2>&1; }
has_history() { wine reg query 'HKCU\Software\trovik' /v history >/dev/null 2>&1; }
# The mouse is Windows' own business here; the keyboard reaches the same controls.
focus_extra_field() { keys Tab Tab; }
click_ping() { keys Tab Tab Tab Tab space; }
click_close() { keys Tab Tab Tab Tab Tab space; }
end_restarted() { :; } # wineserver -k ends every program of the prefix

# First start of a fresh prefix takes long: let Wine set it up before the timed steps.
wine reg query 'HKCU\Software' >/dev/null 2>&1
run_dialog_cases
finish
