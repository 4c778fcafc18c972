# The Windows programs as shipped: their import tables name only system DLLs (no mingw
# runtime DLLs beside them), trovik.exe carries the administrator manifest with the build's
# processor architecture, trovik-noadmin.exe none, and both carry the dialog.
# Checks the x86_64 build (build-win) and, when it was built, the i686 one (build-win32).
source "$SOURCE_DIR/tests/lib/common.sh"
BUILD_WIN32_DIR=${BUILD_WIN32_DIR:-$SOURCE_DIR/build-win32}
here=$SOURCE_DIR/tests/release

# The system DLLs both programs may import; msvcrt.dll is the C runtime mingw-w64 links
# against, present on every Windows since XP; winmm.dll for the 1 ms timer; secur32.dll and
# crypt32.dll for Schannel and the certificate checks (https:// targets). iphlpapi.dll
# only in trovik-noadmin.exe.
allowed="kernel32.dll user32.dll gdi32.dll opengl32.dll ws2_32.dll advapi32.dll msvcrt.dll winmm.dll secur32.dll crypt32.dll"

check_build() { # dir objdump arch
  local dir=$1 objdump=$2 arch=$3 program dlls dll
  for program in trovik.exe trovik-noadmin.exe; do
    local exe=$dir/$program
    [ -f "$exe" ] || { fail "$exe: missing"; continue; }
    dlls=$($objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
    echo "$exe imports: $dlls"
    for dll in $dlls; do
      case " $allowed " in
        *" $dll "*) ;;
        *) [ "$dll $program" = "iphlpapi.dll trovik-noadmin.exe" ] || fail "$exe imports $dll" ;;
      esac
    done
    for dll in kernel32.dll user32.dll gdi32.dll opengl32.dll ws2_32.dll; do
      case " $dlls " in *" $dll "*) ;; *) fail "$exe does not import $dll" ;; esac
    done
    if [ $program = trovik-noadmin.exe ]; then
      case " $dlls " in *" iphlpapi.dll "*) pass "$exe imports iphlpapi.dll" ;; *) fail "$exe does not import iphlpapi.dll" ;; esac
    fi
    local resources
    resources=$(python3 "$here/pe_resources.py" "$exe")
    echo "$resources" | grep -qx "5 IPDIALOG 1033 [0-9]*" && pass "$exe: dialog IPDialog, English (US)" \
      || fail "$exe: no dialog IPDialog in English (US): $resources"
    if [ $program = trovik.exe ]; then
      python3 "$here/check_manifest.py" "$exe" "$arch" >"$WORK/manifest" && pass "$exe: manifest ($arch)" \
        || fail "$exe: manifest: $(cat "$WORK/manifest")"
    else
      echo "$resources" | grep -q "^24 " && fail "$exe carries a manifest" || pass "$exe: no manifest"
    fi
  done
}

[ -d "$BUILD_WIN_DIR" ] || fail "no x86_64 Windows build in $BUILD_WIN_DIR"
check_build "$BUILD_WIN_DIR" x86_64-w64-mingw32-objdump amd64
if [ -f "$BUILD_WIN32_DIR/trovik.exe" ]; then
  check_build "$BUILD_WIN32_DIR" i686-w64-mingw32-objdump X86
else
  echo "note: no i686 build in $BUILD_WIN32_DIR; only the x86_64 programs were checked"
fi
finish
